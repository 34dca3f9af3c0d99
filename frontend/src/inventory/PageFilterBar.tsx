import { FilterSelect } from "../components/FilterSelect";
import { INDEX_FILTER_OPTIONS, ISSUE_FILTER_OPTIONS, SCORE_FILTER_OPTIONS, type PageFilters } from "./pageFilters";

type PageFilterBarProps = {
  search: string;
  filters: PageFilters;
  shown: number;
  total: number;
  onSearch: (text: string) => void;
  onFilters: (change: Partial<PageFilters>) => void;
};

export function PageFilterBar({ search, filters, shown, total, onSearch, onFilters }: PageFilterBarProps) {
  return (
    <div className="space-y-2">
      <div className="flex flex-wrap gap-2">
        <input
          type="search"
          aria-label="Search page URL"
          placeholder="Search page URL"
          value={search}
          onChange={(event) => onSearch(event.target.value)}
          className="min-w-[10rem] flex-1 rounded-lg border border-surface-600 bg-surface-900 px-3 py-1.5 text-sm text-neutral-100 outline-none placeholder:text-neutral-600 focus:border-brand-500"
        />
        <FilterSelect label="Filter by score" value={filters.score} options={SCORE_FILTER_OPTIONS} onChange={(score) => onFilters({ score })} />
        <FilterSelect label="Filter by indexability" value={filters.index} options={INDEX_FILTER_OPTIONS} onChange={(index) => onFilters({ index })} />
        <FilterSelect label="Filter by issue state" value={filters.issue} options={ISSUE_FILTER_OPTIONS} onChange={(issue) => onFilters({ issue })} />
      </div>
      <p data-testid="pages-count" className="text-xs text-neutral-500 tabular-nums">
        Showing {shown} of {total} captured pages
      </p>
    </div>
  );
}
