import type { ReactNode } from "react";
import type { DnsRecord, HttpProbe, Registration } from "../../api/types";

export function LookupPanel({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="min-w-0 rounded-xl border border-surface-600 bg-surface-900/60 p-4">
      <h3 className="text-xs font-semibold uppercase tracking-wider text-neutral-400">{title}</h3>
      <div className="mt-3 space-y-2 text-sm">{children}</div>
    </section>
  );
}

export function PanelNote({ children }: { children: ReactNode }) {
  return <p className="text-sm text-neutral-500">{children}</p>;
}

function RegistryRow({ label, value }: { label: string; value: string | null }) {
  const shown = value === null || value.trim() === "" ? "—" : value;
  return (
    <div className="flex gap-3">
      <dt className="w-28 shrink-0 text-neutral-500">{label}</dt>
      <dd data-selectable className="min-w-0 break-words text-neutral-200">
        {shown}
      </dd>
    </div>
  );
}

export function SignalsPanel({ signals }: { signals: string[] }) {
  return (
    <LookupPanel title="Key signals">
      {signals.length === 0 ? (
        <PanelNote>No notable signals were detected.</PanelNote>
      ) : (
        <ul className="space-y-1.5" data-selectable>
          {signals.map((signal) => (
            <li key={signal} className="flex gap-2 text-neutral-200">
              <span aria-hidden="true" className="text-brand-400">
                •
              </span>
              <span className="min-w-0 break-words">{signal}</span>
            </li>
          ))}
        </ul>
      )}
    </LookupPanel>
  );
}

export function RegistryPanel({ registration }: { registration: Registration | null }) {
  return (
    <LookupPanel title="Registry">
      {registration === null ? (
        <PanelNote>No registry record was returned for this name.</PanelNote>
      ) : (
        <dl className="space-y-1.5">
          <RegistryRow label="Registrar" value={registration.registrar} />
          <RegistryRow label="Registered" value={registration.created} />
          <RegistryRow label="Last updated" value={registration.updated} />
          <RegistryRow label="Expires" value={registration.expires} />
          <RegistryRow label="Handle" value={registration.handle} />
          <RegistryRow label="Statuses" value={registration.statuses.join(", ")} />
        </dl>
      )}
    </LookupPanel>
  );
}

export function DnsPanel({ records }: { records: DnsRecord[] }) {
  return (
    <LookupPanel title="DNS records">
      {records.length === 0 ? (
        <PanelNote>No public DNS answers were returned.</PanelNote>
      ) : (
        records.map((record, index) => (
          <div key={index} data-selectable className="rounded-lg border border-surface-600 px-3 py-2">
            <div className="flex flex-wrap items-center gap-2 text-xs">
              <span className="rounded-md border border-brand-500/30 bg-brand-950 px-1.5 py-0.5 font-mono text-brand-400">
                {record.record_type}
              </span>
              <span className="font-mono text-neutral-300">{record.name}</span>
              {record.ttl !== null && <span className="text-neutral-500">TTL {record.ttl}s</span>}
            </div>
            <p className="mt-1 break-all font-mono text-xs text-neutral-200">{record.value}</p>
          </div>
        ))
      )}
    </LookupPanel>
  );
}

export function HttpPanel({ probes }: { probes: HttpProbe[] }) {
  return (
    <LookupPanel title="HTTP reachability">
      {probes.length === 0 ? (
        <PanelNote>No HTTP probes were attempted.</PanelNote>
      ) : (
        probes.map((probe) => (
          <div key={probe.url} data-selectable className="rounded-lg border border-surface-600 px-3 py-2 text-xs">
            <div className="flex items-center gap-3">
              <span className="min-w-0 flex-1 truncate font-mono text-neutral-200">{probe.url}</span>
              {probe.reachable ? (
                <span className="font-semibold text-green-400">{probe.status_code ?? "live"}</span>
              ) : (
                <span className="text-neutral-500">no response</span>
              )}
            </div>
            {probe.final_url !== null && (
              <p className="mt-1 break-all text-neutral-400">Redirects to {probe.final_url}</p>
            )}
            {probe.server !== null && <p className="mt-1 text-neutral-400">Server: {probe.server}</p>}
          </div>
        ))
      )}
    </LookupPanel>
  );
}
