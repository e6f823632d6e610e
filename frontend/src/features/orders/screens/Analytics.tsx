// The administrator's sales overview for a period: figures, payment and source
// mix, daily revenue and best sellers, all counted by the host over the whole
// period; and the button that prints the daily closing report.
import { ReturnLink } from '../../../components/ReturnLink';
import { useMemo, useState, type ReactNode } from 'react';
import { Amount } from '../../../components/Amount';
import { useCommonText, useTitles } from '../../../components/texts';
import { TopBar } from '../../../components/TopBar';
import { useToast } from '../../../components/useToast';
import { formatMoney } from '../../../lib/format';
import { printText } from '../../../printing/print';
import { useStore } from '../../../state/store';
import { useActiveOrders } from '../../../sync/activeOrders';
import { fetchOrderSummary, type SummaryRow } from '../../../sync/orderHistory';
import { fetchClosingReport } from '../closingReport';
import { catalogSummary, dayBars, periodQuery, periods, type DayBar, type Period } from '../history';
import { NOT_LOADED, usePeriodFigures } from '../periodFigures';

interface PeriodFigures {
  n: number;
  revenue: number;
  tax: number;
  mix: { cash: SummaryRow; card: SummaryRow };
  source: { table: SummaryRow; counter: SummaryRow };
  bars: DayBar[];
  sellers: Array<{ name: string; count: number }>;
}

async function loadPeriod(period: Period): Promise<PeriodFigures> {
  const query = periodQuery(period, new Date());
  const summary = await fetchOrderSummary(query);
  return {
    n: summary.orders,
    revenue: summary.revenue,
    tax: summary.tax,
    mix: { cash: summary.cash, card: summary.card },
    source: { table: summary.table, counter: summary.counter },
    bars: dayBars(query.days ?? [], summary.days),
    sellers: summary.bestSellers.map(({ name, qty }) => ({ name, count: qty })),
  };
}

const NO_ROW: SummaryRow = { count: 0, total: 0 };

function Card({ label, value, unit, note }: { label: string; value: ReactNode; unit?: string; note: string }) {
  return (
    <div className="native-surface p-4" data-card={label}>
      <div className="text-xs text-neutral-500">{label}</div>
      <div className="mt-1 text-lg font-bold">
        <bdi>
          {value}
          {unit && <span className="ms-1 text-xs font-normal text-neutral-400">{unit}</span>}
        </bdi>
      </div>
      <div className="text-xs text-neutral-400">
        <bdi>{note}</bdi>
      </div>
    </div>
  );
}

function MixCard({
  title,
  rows,
  n,
  currency,
}: {
  title: string;
  rows: Array<{ label: string; row: SummaryRow; bar: string }>;
  n: number | null;
  currency: string;
}) {
  return (
    <div className="native-surface p-4" data-card={title}>
      <div className="mb-2 text-sm font-semibold">{title}</div>
      {n === null ? (
        <div className="text-sm text-neutral-400">{NOT_LOADED}</div>
      ) : n === 0 ? (
        <div className="text-sm text-neutral-400">No data</div>
      ) : (
        rows.map(({ label, row, bar }) => (
          <div key={label} className="mb-2" data-row={label}>
            <div className="flex justify-between text-sm">
              <span>
                <bdi>{`${label} (${row.count})`}</bdi>
              </span>
              <span>
                <Amount value={row.total} currency={currency} />
              </span>
            </div>
            <div className="mt-1 h-1.5 rounded-full bg-neutral-100">
              <div className={`h-1.5 rounded-full ${bar}`} style={{ width: `${(row.count / n) * 100}%` }} />
            </div>
          </div>
        ))
      )}
    </div>
  );
}

export default function Analytics() {
  const titles = useTitles();
  const common = useCommonText();
  const products = useStore((s) => s.products);
  const settings = useStore((s) => s.settings);
  const users = useStore((s) => s.users);
  const active = useActiveOrders();
  const [period, setPeriod] = useState<Period>('today');
  const [reportPrinting, setReportPrinting] = useState(false);
  const toast = useToast();
  const currency = settings.currency;

  const periodInfo = periods.find((p) => p.value === period)!;
  const figures = usePeriodFigures(period, loadPeriod, 'analytics');
  const catalog = useMemo(() => catalogSummary(products), [products]);
  const bars = figures?.bars ?? [];
  const sellers = figures?.sellers ?? [];
  const top = Math.max(1, ...bars.map((b) => b.total));

  const printReport = async () => {
    if (reportPrinting) return;
    setReportPrinting(true);
    try {
      const open = active.filter((o) => o.status === 'served' || o.status === 'need_payment').length;
      const report = await fetchClosingReport(users, settings, open);
      await printText(report, settings.defaultPrinter || null, settings.paperWidth);
      toast.show(`${common.print}: OK`);
    } catch (error) {
      console.error('[POS] closing report failed:', error);
      toast.show('Impression echouee', false);
    } finally {
      setReportPrinting(false);
    }
  };

  return (
    <div className="native-page" data-screen="Analytics" aria-busy={figures === undefined}>
      <TopBar title={titles.analytics}>
        <div className="flex flex-wrap items-center justify-end gap-2">
          <button
            type="button"
            className="rounded-full bg-[#111] px-4 py-2 text-sm text-white disabled:opacity-50"
            disabled={reportPrinting}
            onClick={() => void printReport()}
          >
            {reportPrinting ? common.sending : `${common.print} rapport`}
          </button>
          {toast.status && (
            <span role="status" className={`text-sm ${toast.status.ok ? 'text-neutral-500' : 'text-red-600'}`}>
              {toast.status.msg}
            </span>
          )}
          <ReturnLink to="/orders">{titles.orders}</ReturnLink>
          <ReturnLink to="/settings">{titles.returnLabel}</ReturnLink>
        </div>
      </TopBar>
      <div className="mb-4 flex flex-wrap gap-2">
        {periods.map((p) => (
          <button
            key={p.value}
            type="button"
            aria-pressed={p.value === period}
            className={`rounded-full px-4 py-1.5 text-sm ${p.value === period ? 'bg-[#111] text-white' : 'bg-white text-neutral-600'}`}
            onClick={() => setPeriod(p.value)}
          >
            {p.label}
          </button>
        ))}
      </div>
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
        {figures ? (
          <>
            <Card label="Revenue" value={figures.revenue.toFixed(2)} unit={currency} note={`${figures.n} order${figures.n === 1 ? '' : 's'}`} />
            <Card
              label="Avg Ticket"
              value={<Amount value={figures.n === 0 ? 0 : figures.revenue / figures.n} currency={currency} />}
              note="per order"
            />
            <Card label="Tax Collected" value={<Amount value={figures.tax} currency={currency} />} note={`TVA ${settings.taxRate}%`} />
          </>
        ) : (
          <>
            <Card label="Revenue" value={NOT_LOADED} note={NOT_LOADED} />
            <Card label="Avg Ticket" value={NOT_LOADED} note="per order" />
            <Card label="Tax Collected" value={NOT_LOADED} note={`TVA ${settings.taxRate}%`} />
          </>
        )}
        <Card label="Catalog" value={String(catalog.products)} note={`${catalog.categories} categories`} />
      </div>
      <div className="mt-3 grid grid-cols-1 gap-3 sm:grid-cols-2">
        <MixCard
          title="Payment Mix"
          n={figures ? figures.n : null}
          currency={currency}
          rows={[
            { label: 'Cash', row: figures?.mix.cash ?? NO_ROW, bar: 'bg-neutral-700' },
            { label: 'Card', row: figures?.mix.card ?? NO_ROW, bar: 'bg-blue-500' },
          ]}
        />
        <MixCard
          title="Order Source"
          n={figures ? figures.n : null}
          currency={currency}
          rows={[
            { label: 'Table', row: figures?.source.table ?? NO_ROW, bar: 'bg-orange-400' },
            { label: 'Counter', row: figures?.source.counter ?? NO_ROW, bar: 'bg-neutral-300' },
          ]}
        />
      </div>
      {bars.length > 0 && (
        <div className="native-surface mt-3 p-4" data-card="chart">
          <div className="mb-3 text-sm font-semibold">
            <bdi>{`Revenue — ${periodInfo.label}`}</bdi>
          </div>
          {bars.every((b) => b.total === 0) ? (
            <div className="text-sm text-neutral-400">No orders in this period</div>
          ) : (
            <>
              <div className="flex h-28 items-end gap-1">
                {bars.map((bar, i) => (
                  <div
                    key={i}
                    title={`${bar.label}: ${formatMoney(bar.total, currency)}`}
                    className={`flex-1 rounded-t ${i === bars.length - 1 ? 'bg-[#111]' : 'bg-neutral-200'}`}
                    style={{ height: `${(bar.total / top) * 100}%`, minHeight: bar.total > 0 ? 3 : 0 }}
                  />
                ))}
              </div>
              {bars.length === 7 && (
                <div className="mt-1 flex gap-1 text-center text-[11px] text-neutral-400">
                  {bars.map((bar, i) => (
                    <div key={i} className={`flex-1 ${i === bars.length - 1 ? 'font-semibold text-black' : ''}`}>
                      {bar.label}
                    </div>
                  ))}
                </div>
              )}
            </>
          )}
        </div>
      )}
      {sellers.length > 0 && (
        <div className="native-surface mt-3 p-4" data-card="best-sellers">
          <div className="mb-3 text-sm font-semibold">
            <bdi>{`Best Sellers — ${periodInfo.label}`}</bdi>
          </div>
          {sellers.map((s, i) => (
            <div key={s.name} className="mb-2">
              <div className="flex items-center gap-2 text-sm">
                <span className="w-4 text-neutral-400">{i + 1}</span>
                <span className="flex-1 truncate">
                  <bdi>{s.name}</bdi>
                </span>
                <span>
                  <bdi>{`${s.count}×`}</bdi>
                </span>
              </div>
              <div className="ml-6 mt-1 h-1.5 rounded-full bg-neutral-100">
                <div className="h-1.5 rounded-full bg-[#111]" style={{ width: `${(s.count / sellers[0].count) * 100}%` }} />
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
