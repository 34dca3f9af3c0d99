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

const SERVER_TIME = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(\.\d{1,9})?)?(Z|z|[+-]\d{2}:?\d{2})?$/;

// A stored time: "YYYY-MM-DD HH:MM:SS" in UTC, or the same with "T", a "Z" or a "+HH:MM" zone.
// Null unless it names a real date and time (no rolling over of 2026-02-30 into March).
export function parseServerTime(text: string): Date | null {
  const match = SERVER_TIME.exec(text);
  if (!match) return null;
  const [, year, month, day, hour, minute, second = "0", fraction = "", zone = "Z"] = match;
  const fields = [year, month, day, hour, minute, second].map(Number);
  const [y, mo, d, h, mi, s] = fields;
  const millis = fraction === "" ? 0 : Math.floor(Number(`0${fraction}`) * 1000);
  const utc = new Date(Date.UTC(y, mo - 1, d, h, mi, s, millis));
  utc.setUTCFullYear(y);
  const sameFields =
    utc.getUTCFullYear() === y &&
    utc.getUTCMonth() === mo - 1 &&
    utc.getUTCDate() === d &&
    utc.getUTCHours() === h &&
    utc.getUTCMinutes() === mi &&
    utc.getUTCSeconds() === s;
  if (!sameFields) return null;
  if (zone === "Z" || zone === "z") return utc;
  const offset = /^([+-])(\d{2}):?(\d{2})$/.exec(zone)!;
  const [offsetHours, offsetMinutes] = [Number(offset[2]), Number(offset[3])];
  if (offsetHours > 23 || offsetMinutes > 59) return null;
  const sign = offset[1] === "+" ? 1 : -1;
  return new Date(utc.getTime() - sign * (offsetHours * 60 + offsetMinutes) * 60_000);
}

// The instant in ISO 8601 UTC with milliseconds; a text that is no time stays as it is.
export function formatAuditDate(text: string): string {
  const date = parseServerTime(text);
  return date ? date.toISOString() : text;
}

// "Dec 13, 2026" for a stored UTC time, "unknown date" when it does not parse.
export function formatShortDate(text: string): string {
  const date = parseUtcTime(text);
  if (!date) return "unknown date";
  return date.toLocaleDateString(undefined, { month: "short", day: "numeric", year: "numeric" });
}
