export type WorkspaceTab = "overview" | "pages" | "history" | "links";

type WorkspaceTabsProps = {
  active: WorkspaceTab;
  runCount: number;
  onSelect: (tab: WorkspaceTab) => void;
};

// Each tab has a full label from 640 px and a shorter one below.
function tabLabels(runCount: number): [WorkspaceTab, string, string][] {
  return [
    ["overview", "Overview", "Overview"],
    ["pages", "Page ZELQ", "Pages"],
    ["history", `History ${runCount}`, `Hist ${runCount}`],
    ["links", "Link intelligence", "Links"],
  ];
}

// Each tab names the panel it shows, and the panel is labelled by its tab.
export const workspaceTabId = (tab: WorkspaceTab) => `workspace-tab-${tab}`;
export const workspacePanelId = (tab: WorkspaceTab) => `workspace-panel-${tab}`;

export function WorkspaceTabs({ active, runCount, onSelect }: WorkspaceTabsProps) {
  return (
    <div role="tablist" className="scrollbar-thin-x flex gap-1 overflow-x-auto border-b border-surface-600 px-4">
      {tabLabels(runCount).map(([tab, wide, narrow]) => {
        const selected = tab === active;
        return (
          <button
            key={tab}
            type="button"
            role="tab"
            id={workspaceTabId(tab)}
            aria-controls={workspacePanelId(tab)}
            aria-selected={selected}
            onClick={() => onSelect(tab)}
            className={`shrink-0 border-b-2 px-3 py-2.5 text-sm whitespace-nowrap transition-colors duration-150 ${
              selected
                ? "border-brand-500 text-neutral-100"
                : "border-transparent text-neutral-500 hover:text-neutral-300"
            }`}
          >
            <span className="hidden sm:inline">{wide}</span>
            <span className="sm:hidden">{narrow}</span>
          </button>
        );
      })}
    </div>
  );
}
