import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { formatDateTime, relativeDay } from "./time";

const NOW = Date.parse("2026-12-14T12:00:00Z");

describe("time texts", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  test.each([
    ["earlier the same day", "2026-12-14 01:00:00", "today"],
    ["a time in the future", "2026-12-20 01:00:00", "today"],
    ["23 hours ago", "2026-12-13 13:00:00", "today"],
    ["one day ago", "2026-12-13 12:00:00", "yesterday"],
    ["five days ago", "2026-12-09 08:00:00", "5d ago"],
    ["29 days ago", "2026-11-15 12:00:00", "29d ago"],
    ["30 days ago", "2026-11-14 12:00:00", "Nov 14"],
    ["a text that already ends in Z", "2026-12-12T12:00:00Z", "2d ago"],
    ["an unreadable text", "last week", "recently"],
  ])("relativeDay of %s", (_, text, expected) => {
    expect(relativeDay(text)).toBe(expected);
  });

  test.each([
    ["2026-03-05 14:07:00", "Mar 5, 2026, 2:07 PM"],
    ["2026-03-05T09:30:00Z", "Mar 5, 2026, 9:30 AM"],
    ["not a time", "Unknown date"],
  ])("formatDateTime(%s) reads the text as UTC", (text, expected) => {
    expect(formatDateTime(text)).toBe(expected);
  });
});
