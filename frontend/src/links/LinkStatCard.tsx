import type { StatTone } from "./linkMetrics";

const TONE_CLASSES: Record<StatTone, string> = {
  neutral: "border-surface-600 bg-surface-800 text-neutral-100",
  good: "border-green-500/30 bg-green-950/60 text-green-300",
  warn: "border-amber-500/30 bg-amber-950/60 text-amber-300",
  bad: "border-red-500/30 bg-red-950/60 text-red-300",
};

type LinkStatCardProps = { label: string; value: string; detail: string; tone: StatTone };

export function LinkStatCard({ label, value, detail, tone }: LinkStatCardProps) {
  return (
    <div data-testid="link-stat" data-tone={tone} className={`rounded-xl border p-4 ${TONE_CLASSES[tone]}`}>
      <p className="text-xs text-neutral-400">{label}</p>
      <p className="mt-1 text-2xl font-semibold tabular-nums">{value}</p>
      <p className="mt-1 text-xs text-neutral-500">{detail}</p>
    </div>
  );
}
