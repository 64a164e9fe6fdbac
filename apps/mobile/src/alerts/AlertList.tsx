// The home screen's sectioned list of open alerts. It draws the rows the window shows, then, a few
// after each frame, the rows of one more window below, and more as the list scrolls: the first frame of
// a long list holds only what fits, and a load that changes one alert renders that row alone.
import { Fragment, memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactElement } from 'react';
import { ScrollView, StyleSheet, Text, View } from 'react-native';

import type { AlertEvent, Machine } from '@/backend';
import { themedStyles } from '@/ui';
import { AlertRow, timeLine } from './AlertRow';
import type { AlertSection } from './filters';
import { SwipeAction } from './SwipeAction';

export interface RowActions {
  open: (id: string) => void;
  archive: (id: string) => void;
  menu: (event: AlertEvent) => void;
}

type HomeRowProps = {
  event: AlertEvent;
  machine: Machine | undefined;
  now: Date;
  selected: boolean;
  actions: RowActions;
};

function HomeRowImpl({ event, machine, now, selected, actions }: HomeRowProps) {
  const archive = () => actions.archive(event.id);
  return (
    <SwipeAction label="Archive" tone="archive" onAction={archive}>
      <AlertRow
        event={event}
        machine={machine}
        now={now}
        selected={selected}
        hoverAction={{ label: 'Archive', onPress: archive }}
        onPress={() => actions.open(event.id)}
        onLongPress={() => actions.menu(event)}
      />
    </SwipeAction>
  );
}

// A row shows only its computer's name, and a new `now` matters only when the row's time text changes;
// so a load that changes one alert (and the computer's last-seen time with it) re-renders one row.
const HomeRow = memo(
  HomeRowImpl,
  (a, b) =>
    a.event === b.event &&
    a.machine?.name === b.machine?.name &&
    a.selected === b.selected &&
    a.actions === b.actions &&
    (a.now === b.now || timeLine(a.event, a.now) === timeLine(b.event, b.now)),
);

const TITLES = { attention: 'Needs attention', finished: 'Finished' } as const;

/** The least height of a row and the space below it (a card of three lines): rows to fill a gap. */
const ROW_MIN = 102;
/** The height a row not drawn yet is assumed to take, for the room kept below the drawn ones. */
const ROW_GUESS = 112;
/** A section header not drawn yet, with the space above it. */
const HEADER_GUESS = 49;
/** Rows added in one go after a frame, while they lie below the window. */
const BATCH = 4;

// How many rows filled the window the last time: the first frame of the next mount starts there.
let lastFill = 4;

/** The sections cut to their first `count` rows; a section that keeps none is left out. */
export function windowSections(sections: readonly AlertSection[], count: number): AlertSection[] {
  const kept: AlertSection[] = [];
  let left = count;
  for (const section of sections) {
    if (left <= 0) break;
    kept.push(left >= section.data.length ? section : { key: section.key, data: section.data.slice(0, left) });
    left -= section.data.length;
  }
  return kept;
}

/** Rows to add: all that fill the window, else up to a batch toward one more window below it. */
export function rowsToAdd(uncovered: number, uncoveredAhead: number, batch: boolean): number {
  if (uncovered > 0) return Math.ceil(uncovered / ROW_MIN);
  if (batch && uncoveredAhead > 0) return Math.min(BATCH, Math.ceil(uncoveredAhead / ROW_MIN));
  return 0;
}

export type AlertListProps = {
  sections: readonly AlertSection[];
  machines: ReadonlyMap<string, Machine>;
  now: Date;
  selectedId: string | null;
  actions: RowActions;
  header: ReactElement;
  empty: ReactElement | null;
  bottomPadding: number;
  /** Changes with the filter: the list then draws what fits from the top again. */
  scopeKey: string;
};

function AlertListImpl({
  sections,
  machines,
  now,
  selectedId,
  actions,
  header,
  empty,
  bottomPadding,
  scopeKey,
}: AlertListProps) {
  const s = useListStyles();
  const [drawn, setDrawn] = useState({ count: lastFill, scopeKey });
  if (drawn.scopeKey !== scopeKey) setDrawn({ count: lastFill, scopeKey });
  const total = sections.reduce((n, section) => n + section.data.length, 0);
  const count = Math.min(drawn.count, total);
  const shown = windowSections(sections, count);

  const scroll = useRef<ScrollView>(null);
  const spacer = useRef<View>(null);
  // How far the drawn rows fall short of the window's bottom, and of one window further down.
  const shortfall = useCallback((): [number, number] => {
    const box = scroll.current?.getScrollableNode?.() as HTMLElement | undefined;
    const end = spacer.current as unknown as HTMLElement | null;
    if (!box?.getBoundingClientRect || !end?.getBoundingClientRect) return [0, 0];
    const bottom = end.getBoundingClientRect().top - box.getBoundingClientRect().top;
    return [box.clientHeight - bottom, 2 * box.clientHeight - bottom];
  }, []);
  const grow = useCallback(
    (batch: boolean) => {
      const [uncovered, ahead] = shortfall();
      const add = rowsToAdd(uncovered, ahead, batch);
      if (add > 0) setDrawn((d) => ({ ...d, count: d.count + add }));
      return add;
    },
    [shortfall],
  );

  // Before the frame is drawn: rows until the window is full.
  const filled = useRef(false);
  useLayoutEffect(() => {
    if (count >= total || grow(false) > 0 || filled.current) return;
    filled.current = true;
    lastFill = Math.max(count, 1);
  }, [count, total, grow]);

  // After a frame: a batch toward one window more, one batch a frame, and whatever scrolling uncovers.
  const pending = useRef<{ frame: number; timer?: ReturnType<typeof setTimeout> } | null>(null);
  const later = useCallback(() => {
    if (pending.current) return;
    const next: { frame: number; timer?: ReturnType<typeof setTimeout> } = { frame: 0 };
    next.frame = requestAnimationFrame(() => {
      next.timer = setTimeout(() => {
        pending.current = null;
        grow(true);
      });
    });
    pending.current = next;
  }, [grow]);
  useEffect(() => {
    if (count < total) later();
  }, [count, total, later]);
  useEffect(
    () => () => {
      cancelAnimationFrame(pending.current?.frame ?? 0);
      clearTimeout(pending.current?.timer);
    },
    [],
  );

  // Room for what is not drawn yet, so the scroll bar and the scrolling reach the whole list.
  const rest = (total - count) * ROW_GUESS + (sections.length - shown.length) * HEADER_GUESS;

  const first = sections[0]?.key;
  return (
    <ScrollView
      ref={scroll}
      style={s.list}
      contentContainerStyle={[styles.content, { paddingBottom: 16 + bottomPadding }]}
      scrollEventThrottle={16}
      onScroll={count < total ? later : undefined}
      onLayout={count < total ? later : undefined}
    >
      {header}
      {sections.length === 0 ? empty : null}
      {shown.map((section) => (
        <Fragment key={section.key}>
          {section.key === 'finished' && first === 'finished' ? null : (
            <Text accessibilityRole="header" style={[styles.section, s.title, section.key !== first && styles.later]}>
              {TITLES[section.key].toUpperCase()}
            </Text>
          )}
          <View style={styles.rows}>
            {section.data.map((item) => (
              <HomeRow
                key={item.id}
                event={item}
                machine={item.machine_id ? machines.get(item.machine_id) : undefined}
                now={now}
                selected={item.id === selectedId}
                actions={actions}
              />
            ))}
          </View>
        </Fragment>
      ))}
      {count < total ? <View ref={spacer} style={{ height: rest }} /> : null}
    </ScrollView>
  );
}

export const AlertList = memo(AlertListImpl);

const useListStyles = themedStyles((c) => ({
  list: { backgroundColor: c.background },
  title: { color: c.secondary },
}));

const styles = StyleSheet.create({
  content: { padding: 16 },
  section: { fontSize: 13, fontWeight: '600', letterSpacing: 0.5, marginBottom: 8 },
  later: { marginTop: 24 },
  rows: { gap: 10 },
});
