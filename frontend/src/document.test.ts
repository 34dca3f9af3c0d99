import { expect, test } from "vitest";
import html from "../index.html?raw";

// The page document the native build embeds: dark, titled, with one mount point and nothing
// inline besides the bundler's entry.
test("the page document", () => {
  const doc = new DOMParser().parseFromString(html, "text/html");

  expect(html.startsWith("<!doctype html>")).toBe(true);
  expect(doc.documentElement.getAttribute("lang")).toBe("en");
  expect(doc.documentElement.className).toBe("dark");
  expect(doc.querySelector("meta[charset]")?.getAttribute("charset")).toBe("UTF-8");
  expect(doc.querySelector("meta[name=viewport]")?.getAttribute("content")).toBe(
    "width=device-width, initial-scale=1.0, viewport-fit=cover",
  );
  expect(doc.title).toBe("zelqor");
  expect(doc.body.querySelector("#root")?.childNodes).toHaveLength(0);
  expect(doc.querySelectorAll("style, link[rel~=icon]")).toHaveLength(0);
  const scripts = [...doc.querySelectorAll("script")];
  expect(scripts.map((script) => [script.type, script.textContent])).toEqual([["module", ""]]);
});
