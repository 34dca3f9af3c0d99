import type { AuditMode } from "../../api/types";

export type AuditScope = "site" | "page";

export const PAGE_BUDGETS = [25, 50, 100, 250, 500, 1000] as const;
export type PageBudget = (typeof PAGE_BUDGETS)[number];
export const DEFAULT_PAGE_BUDGET: PageBudget = 50;

export function auditModeFor(scope: AuditScope, budget: PageBudget): AuditMode {
  return scope === "site" ? { SiteCrawl: { max_pages: budget } } : "SingleUrl";
}

export function budgetLabel(budget: PageBudget): string {
  return `${budget.toLocaleString("en-US")} pages`;
}
