// Fake outside services of the domain lookup for the browser tests: a DNS-over-HTTPS resolver
// (JSON form) at /dns-query, the RDAP bootstrap file at /rdap/dns.json naming this server as the
// registry of the "test" top-level domain, and that registry at /rdap/domain/NAME. Names without
// scripted records get a name error; domains without a registration a 404.
import { createServer } from "node:http";

const TYPE_NUMBERS = { A: 1, NS: 2, CNAME: 5, SOA: 6, MX: 15, TXT: 16, AAAA: 28 };

// zones: { "name": { A: ["192.0.2.1"], TXT: ["v=spf1 -all"] } }; registrations: { "domain": rdapObject }
export async function startFakeLookupServices({ zones = {}, registrations = {} } = {}) {
  const requests = [];
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://fake");
    requests.push(url.pathname + url.search);
    const send = (status, body, type = "application/json") => {
      response.writeHead(status, { "Content-Type": type });
      response.end(typeof body === "string" ? body : JSON.stringify(body));
    };
    if (url.pathname === "/dns-query") {
      const name = url.searchParams.get("name");
      const type = url.searchParams.get("type");
      const data = zones[name]?.[type];
      if (!data) return send(200, { Status: zones[name] ? 0 : 3 }, "application/dns-json");
      const answers = data.map((value) => ({ name: `${name}.`, type: TYPE_NUMBERS[type], TTL: 300, data: value }));
      return send(200, { Status: 0, Answer: answers }, "application/dns-json");
    }
    if (url.pathname === "/rdap/dns.json") {
      return send(200, { version: "1.0", services: [[["test"], [`${origin}/rdap/`]]] });
    }
    if (url.pathname.startsWith("/rdap/domain/")) {
      const registration = registrations[url.pathname.slice("/rdap/domain/".length)];
      return registration ? send(200, registration, "application/rdap+json") : send(404, { errorCode: 404 });
    }
    send(404, "not found", "text/plain");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    // The variables that point zelqor at these fakes.
    env: { ZELQ_DOH_URL: `${origin}/dns-query`, ZELQ_RDAP_BOOTSTRAP_URL: `${origin}/rdap/dns.json` },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A registered name with records, and its registry record.
export const TAKEN_ZONES = {
  "taken.test": {
    A: ["192.0.2.10", "192.0.2.11"],
    NS: ["ns1.fake-dns.test.", "ns2.fake-dns.test."],
    MX: ["10 mail.taken.test."],
    TXT: ['"v=spf1 include:_spf.taken.test -all"', '"google-site-verification=abc123"'],
    SOA: ["ns1.fake-dns.test. hostmaster.taken.test. 2024010101 7200 3600 1209600 300"],
  },
  "www.taken.test": { CNAME: ["taken.test."] },
};

export const TAKEN_REGISTRATIONS = {
  "taken.test": {
    objectClassName: "domain",
    handle: "TAKEN-1",
    status: ["client transfer prohibited", "server_delete_prohibited"],
    events: [
      { eventAction: "registration", eventDate: "2004-05-06T07:08:09Z" },
      { eventAction: "last changed", eventDate: "2025-01-02T03:04:05Z" },
      { eventAction: "expiration", eventDate: "2031-05-06T07:08:09Z" },
    ],
    entities: [
      {
        roles: ["registrar"],
        handle: "292",
        vcardArray: ["vcard", [["version", {}, "text", "4.0"], ["fn", {}, "text", "Fixture Registrar, Inc."]]],
      },
    ],
  },
};
