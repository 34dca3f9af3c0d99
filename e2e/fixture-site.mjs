// A small web site on 127.0.0.1 for the browser tests: a home page linking four pages (each with a
// flaw the rules report), a broken link, robots.txt and a sitemap. `setHomeDescription` changes
// the home page between two audits.
import { createServer } from "node:http";

function page({ title, description, h1, body, links = [] }) {
  const meta = description ? `<meta name="description" content="${description}">` : "";
  const heading = h1 ? `<h1>${h1}</h1>` : "";
  const anchors = links.map(([href, text]) => `<a href="${href}">${text}</a>`).join(" ");
  return `<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>${title}</title>${meta}</head>
<body>${heading}<p>${body}</p><nav>${anchors}</nav></body></html>`;
}

const NAV = [
  ["/", "Home"],
  ["/about", "About the bakery"],
  ["/services", "Our services"],
  ["/contact", "Contact us"],
  ["/blog/first-loaf", "Our first loaf"],
];

export async function startFixtureSite() {
  let homeDescription = "Fresh bread every morning in the old town, baked with local flour since 1952.";
  const pages = {
    "/about": () => page({ title: "About the fixture bakery", h1: "About us", body: "A family bakery.", links: NAV }),
    "/services": () => page({ title: "Services of the fixture bakery", description: "Catering and wedding cakes for the whole region, baked to order.", body: "Catering.", links: NAV }),
    "/contact": () =>
      page({ title: "Contact the fixture bakery", h1: "Contact", body: '<img src="/map.png"> Visit us.', links: [...NAV, ["/moved-away", "Old page"]] }),
    "/blog/first-loaf": () => page({ title: "Our first loaf", h1: "The first loaf", body: "Short.", links: NAV }),
  };
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://fixture").pathname;
    const html = (body) => response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(body);
    if (path === "/") {
      return html(page({ title: "Fixture bakery", description: homeDescription, h1: "Fixture bakery", body: "Bread and cakes baked daily.", links: NAV }));
    }
    if (pages[path]) return html(pages[path]());
    if (path === "/robots.txt") {
      return response.writeHead(200, { "Content-Type": "text/plain" }).end(`User-agent: *\nAllow: /\nSitemap: ${origin}/sitemap.xml\n`);
    }
    if (path === "/sitemap.xml") {
      const urls = ["/", "/about", "/services", "/contact"].map((p) => `<url><loc>${origin}${p}</loc></url>`).join("");
      return response
        .writeHead(200, { "Content-Type": "application/xml" })
        .end(`<?xml version="1.0" encoding="UTF-8"?><urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">${urls}</urlset>`);
    }
    response.writeHead(404, { "Content-Type": "text/html" }).end("<!doctype html><title>Not found</title>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    url: `${origin}/`,
    setHomeDescription(text) {
      homeDescription = text;
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// An address on 127.0.0.1 where nothing listens: a port the system gave out and took back.
export async function closedAddress() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return `http://127.0.0.1:${port}/`;
}
