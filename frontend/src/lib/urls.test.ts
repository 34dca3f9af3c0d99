import { expect, test } from "vitest";
import { normalizeSourceUrl } from "./normalizeSourceUrl";
import { sourceHost } from "./sourceHost";

test.each([
  ["https://Blog.Example.org:8080/a?b", "blog.example.org"],
  ["not a url", "not a url"],
])("sourceHost(%s)", (url, host) => {
  expect(sourceHost(url)).toBe(host);
});

test.each([
  ["no scheme", "example.org/x", "https://example.org/x"],
  ["blanks around", "  http://a.test ", "http://a.test"],
  ["a scheme with + and .", "git+ssh://a.test", "git+ssh://a.test"],
  ["a colon without slashes", "mailto:x@a.test", "https://mailto:x@a.test"],
])("normalizeSourceUrl: %s", (_, text, expected) => {
  expect(normalizeSourceUrl(text)).toBe(expected);
});
