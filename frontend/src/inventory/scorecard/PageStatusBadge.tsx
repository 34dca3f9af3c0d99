import type { PageRow } from "../../api/types";
import { TONE_BADGE } from "../../lib/tones";
import { pageStatus } from "./scorecard";

export function PageStatusBadge({ page }: { page: PageRow }) {
  const { label, tone } = pageStatus(page);
  return (
    <span className={`shrink-0 rounded-full border px-2 py-0.5 text-[10px] font-semibold uppercase tracking-wide ${TONE_BADGE[tone]}`}>
      {label}
    </span>
  );
}
