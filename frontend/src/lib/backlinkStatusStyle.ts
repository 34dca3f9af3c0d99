import type { Backlink } from "../api/types";
import { TONE_DOT, TONE_TEXT, type Tone } from "./tones";

export type BacklinkStatusStyle = { label: string; textClass: string; dotClass: string };

function styled(label: string, tone: Tone): BacklinkStatusStyle {
  return { label, textClass: TONE_TEXT[tone], dotClass: TONE_DOT[tone] };
}

export function backlinkStatusStyle(backlink: Pick<Backlink, "status">): BacklinkStatusStyle {
  switch (backlink.status) {
    case "Live":
      return styled("Live", "green");
    case "Nofollow":
      return styled("Nofollow", "blue");
    case "Missing":
      return styled("Missing", "red");
    default:
      return styled("Unreachable", "amber");
  }
}
