// The page's few semantic colours and the utility classes that draw them. Class names stay
// literal so the styling library finds them in the source.
export type Tone = "green" | "amber" | "red" | "grey" | "accent" | "blue";

export const TONE_TEXT: Record<Tone, string> = {
  green: "text-green-400",
  amber: "text-amber-400",
  red: "text-red-400",
  grey: "text-neutral-500",
  accent: "text-brand-400",
  blue: "text-blue-400",
};

export const TONE_DOT: Record<Tone, string> = {
  green: "bg-green-400",
  amber: "bg-amber-400",
  red: "bg-red-400",
  grey: "bg-neutral-500",
  accent: "bg-brand-400",
  blue: "bg-blue-400",
};

export const TONE_BADGE: Record<Tone, string> = {
  green: "border-green-500/30 bg-green-950 text-green-300",
  amber: "border-amber-500/30 bg-amber-950 text-amber-300",
  red: "border-red-500/30 bg-red-950 text-red-300",
  grey: "border-surface-500 bg-surface-700 text-neutral-400",
  accent: "border-brand-500/30 bg-brand-950 text-brand-400",
  blue: "border-blue-500/30 bg-blue-950 text-blue-400",
};
