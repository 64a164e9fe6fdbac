// One row of the checklist view and its check box.
import { useRouter } from 'expo-router';
import { memo, type ReactNode, type Ref } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';
import Animated from 'react-native-reanimated';

import type { ChecklistItem } from '@/backend';
import { relativeTime } from '@/time';
import { a11y, spacePresses, themedStyles, useKeepFocus } from '@/ui';

import { RankBadge } from './chips';
import { TOP_RANKS } from './order';
import type { RowShell } from './projectDrag';
import { doneSuggestion, itemAttention, itemBlurb, removedIn, runningText, tagLine } from './wording';

const useRowStyles = themedStyles((c) => ({
  boxOpen: { borderColor: c.secondary },
  boxSuggested: { borderColor: c.tint },
  boxChecked: { borderColor: c.tint, backgroundColor: c.tint },
  tick: { color: c.tintText },
  row: { backgroundColor: c.card },
  divider: { borderBottomWidth: 1, borderBottomColor: c.border },
  text: { color: c.text },
  secondary: { color: c.secondary },
  danger: { color: c.danger },
  warning: { color: c.warning },
  success: { color: c.success },
  tint: { color: c.tint },
}));

export function Checkbox({
  checked,
  suggested,
  label,
  onPress,
  ref,
}: {
  checked: boolean;
  suggested: boolean;
  label: string;
  onPress: () => void;
  ref?: Ref<View>;
}) {
  const t = useRowStyles();
  return (
    <Pressable
      ref={ref}
      {...a11y({
        role: 'checkbox',
        label,
        state: { checked },
        hint: suggested && !checked ? 'Looks done, says the AI. Tap to mark it done.' : undefined,
      })}
      {...spacePresses(onPress)}
      hitSlop={10}
      onPress={onPress}
      style={[styles.box, checked ? t.boxChecked : suggested ? t.boxSuggested : t.boxOpen]}
    >
      {checked && <Text style={[styles.tick, t.tick]}>✓</Text>}
    </Pressable>
  );
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** The tail of an open item's detail line: count, computers, last activity. */
function openTail(item: ChecklistItem, now: number): string {
  const count = item.alerts > 0 ? plural(item.alerts, 'alert') : plural(item.sessions.length, 'session');
  const machines = [...new Set(item.sessions.map((s) => s.machine).filter((m): m is string => Boolean(m)))];
  return [count, machines.join(', '), relativeTime(item.active_at, new Date(now))].filter((p) => p !== '').join(' · ');
}

export type ItemRowProps = {
  item: ChecklistItem;
  rank: number | undefined;
  now: number;
  last: boolean;
  handle?: ReactNode;
  /** A draggable row's per-frame style, move keys and drag outline (`DraggableItem`); the row is its box. */
  shell?: RowShell;
  /** Receives the row's element (the list measures it). */
  rowRef?: Ref<View>;
  onToggle: (item: ChecklistItem) => void;
  onRemove: (item: ChecklistItem) => void;
};

/** The texts of a row that depend on the time rows are shown against. */
export const rowTimes = (item: ChecklistItem, now: number): string =>
  item.checked_at
    ? removedIn(item.checked_at, now)
    : `${relativeTime(item.active_at, new Date(now))}|${runningText(item.running_since, now)}`;

/**
 * Whether two sets of a row's properties draw the same: the same values, where a new time counts only
 * when it changes the row's texts (every load sets a new time for all rows).
 */
export function sameRow<P extends { item: ChecklistItem; now: number }>(a: P, b: P): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)] as (keyof P)[]);
  for (const k of keys) if (k !== 'now' && a[k] !== b[k]) return false;
  return a.now === b.now || rowTimes(b.item, a.now) === rowTimes(b.item, b.now);
}

export const ItemRow = memo(function ItemRow(props: ItemRowProps) {
  const { item, rank, now, last, handle, shell, rowRef, onToggle, onRemove } = props;
  const t = useRowStyles();
  // A dragged row is its own animated box, so that a row is as few elements as its look needs.
  const Box = shell ? Animated.View : View;
  return (
    <Box
      ref={rowRef}
      style={[styles.row, t.row, handle ? null : styles.rowWithoutHandle, last ? null : t.divider, shell?.style]}
      {...shell?.keys}
    >
      {handle}
      <RowContent item={item} rank={rank} now={now} onToggle={onToggle} onRemove={onRemove} />
      {shell?.overlay}
    </Box>
  );
}, sameRow);

type ContentProps = Pick<ItemRowProps, 'item' | 'rank' | 'now' | 'onToggle' | 'onRemove'>;

// What the row shows right of its handle; it renders again only for the item, not for the handle's
// place or the drag's outline.
const RowContent = memo(function RowContent({ item, rank, now, onToggle, onRemove }: ContentProps) {
  const t = useRowStyles();
  const router = useRouter();
  const done = Boolean(item.checked_at);
  const attention = itemAttention(item);
  const suggestion = attention ? null : doneSuggestion(item);
  const running = done ? null : runningText(item.running_since, now);
  const tags = done ? null : tagLine(item.tags);
  const blurb = done ? null : itemBlurb(item);
  const ranked = !done && rank !== undefined && rank >= 1 && rank <= TOP_RANKS;
  const title = (
    <Text
      numberOfLines={2}
      style={[styles.title, ranked && styles.besideBadge, done ? [t.secondary, styles.struck] : t.text]}
    >
      {item.title}
    </Text>
  );
  // Checking an item moves its row among the done ones, drawn anew; the focus stays on its box.
  const box = useKeepFocus<View>(`checklist-box:${item.id}`);
  return (
    <>
      <Checkbox
        ref={box}
        checked={done}
        suggested={suggestion !== null}
        label={item.title}
        onPress={() => onToggle(item)}
      />
      <Pressable
        {...a11y({ role: 'button', hint: 'Opens the item and its alerts' })}
        onPress={() => router.push({ pathname: '/item/[id]', params: { id: item.id } })}
        style={({ pressed }) => [styles.body, pressed && styles.pressed]}
      >
        {ranked ? (
          <View style={styles.titleLine}>
            <RankBadge rank={rank} />
            {title}
          </View>
        ) : (
          title
        )}
        {!done && item.note ? (
          <Text numberOfLines={2} style={[styles.small, t.text]}>
            <Text style={styles.semi}>Note: </Text>
            {item.note}
          </Text>
        ) : null}
        {blurb !== null && (
          <Text numberOfLines={2} style={[styles.small, t.secondary]}>
            {blurb}
          </Text>
        )}
        <Text numberOfLines={1} style={[styles.small, t.secondary]}>
          {attention === 'failed' && <Text style={t.danger}>Failed · </Text>}
          {attention === 'needs_input' && <Text style={t.warning}>Needs you · </Text>}
          {running !== null && <Text style={[styles.semi, t.success]}>{`● ${running} · `}</Text>}
          {suggestion !== null && <Text style={[styles.semi, t.tint]}>Looks done · </Text>}
          {tags !== null && <Text style={[styles.semi, t.text]}>{`${tags} · `}</Text>}
          {done ? removedIn(item.checked_at!, now) : openTail(item, now)}
        </Text>
      </Pressable>
      {done ? (
        <Pressable
          accessibilityRole="button"
          accessibilityLabel={`Remove ${item.title}`}
          hitSlop={8}
          onPress={() => onRemove(item)}
          style={styles.remove}
        >
          <Text style={[styles.removeText, t.tint]}>Remove</Text>
        </Pressable>
      ) : (
        <Text style={[styles.chevron, t.secondary]}>›</Text>
      )}
    </>
  );
}, sameRow);

const styles = StyleSheet.create({
  row: { flexDirection: 'row', alignItems: 'flex-start' },
  rowWithoutHandle: { paddingLeft: 16 },
  box: {
    width: 24,
    height: 24,
    marginTop: 13,
    borderRadius: 12,
    borderWidth: 2,
    alignItems: 'center',
    justifyContent: 'center',
  },
  tick: { fontSize: 14, fontWeight: '700' },
  body: { flex: 1, padding: 12, gap: 2 },
  pressed: { opacity: 0.6 },
  titleLine: { flexDirection: 'row', alignItems: 'flex-start', gap: 6 },
  title: { fontSize: 17 },
  besideBadge: { flex: 1 },
  struck: { textDecorationLine: 'line-through' },
  small: { fontSize: 14 },
  semi: { fontWeight: '600' },
  remove: { paddingHorizontal: 16, paddingVertical: 12 },
  removeText: { fontSize: 15, fontWeight: '600' },
  chevron: { fontSize: 24, marginLeft: 8, paddingRight: 12, alignSelf: 'center' },
});
