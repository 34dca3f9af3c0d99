const DAY_MS = 86_400_000;

// The native side sends database times in UTC without a zone ("2026-12-01 10:00:00").
export function parseUtcTime(text: string): Date | null {
  const date = new Date(text.endsWith("Z") ? text : `${text}Z`);
  return Number.isNaN(date.getTime()) ? null : date;
}

export function relativeDay(text: string, now: number = Date.now()): string {
  const date = parseUtcTime(text);
  if (!date) return "recently";
  const days = Math.floor((now - date.getTime()) / DAY_MS);
  if (days <= 0) return "today";
  if (days === 1) return "yesterday";
  if (days < 30) return `${days}d ago`;
  return date.toLocaleDateString(undefined, { month: "short", day: "numeric" });
}

export function formatDateTime(text: string): string {
  const date = parseUtcTime(text);
  if (!date) return "Unknown date";
  return date.toLocaleString(undefined, {
    month: "short",
    day: "numeric",
    year: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
}
