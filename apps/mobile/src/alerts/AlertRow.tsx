import { memo, useRef, useState } from 'react';
import { Pressable, StyleSheet, Text, View, type PointerEvent } from 'react-native';

import type { AlertEvent, Machine } from '@/backend';
import { a11y, keyboardFocused, themedStyles } from '@/ui';
import { openable, openSessionLink } from './links';
import { ROW_KEY, pressPointedAt } from './pointedRow';
import { StatusBadge } from './StatusBadge';
import { alertTitle, appName, formatDuration, relativeTime, shortSession, statusLabel } from './wording';

export type HoverAction = { label: string; onPress: () => void };

export type AlertRowProps = {
  event: AlertEvent;
  machine: Machine | null | undefined;
  now: Date;
  onPress: () => void;
  onLongPress?: () => void;
  selected?: boolean;
  hoverAction?: HoverAction;
};

/** "Handled · 5m ago", "Archived · 2h ago" or "just now". */
export function timeLine(e: AlertEvent, now: Date): string {
  const prefix = e.resolved_at ? 'Handled · ' : e.archived_at ? 'Archived · ' : '';
  return prefix + relativeTime(e.created_at, now);
}

/** The project, the computer, the tool and app, and the duration, as far as they are known. */
export function metaLine(e: AlertEvent, machine: Machine | null | undefined): string {
  const parts = [e.project, machine ? machine.name : 'Unknown computer', appName(e), formatDuration(e.duration_s)];
  return parts.filter((p): p is string => p != null && p !== '').join(' · ');
}

export function rowLabel(e: AlertEvent, machine: Machine | null | undefined, now: Date): string {
  const note = e.session_note ? `Note: ${e.session_note}. ` : '';
  return `${statusLabel(e.type)}: ${alertTitle(e)}. ${note}${metaLine(e, machine)}. ${timeLine(e, now)}`;
}

/** Whether a pointer capture ended in the event being dispatched now. */
let captureJustReleased = false;
if (typeof document !== 'undefined') {
  document.addEventListener(
    'lostpointercapture',
    () => {
      captureJustReleased = true;
      setTimeout(() => (captureJustReleased = false));
    },
    true,
  );
}

/**
 * WebKitGTK ends a pointer capture (the swipe container takes one on every press) by sending pointerleave
 * up the whole chain, before mouseup, though the pointer has not moved. Ending the hover then would remove
 * the hover action under the mouse before its click, so such a leave counts only when the pointer is
 * really outside the row. Any other leave ends the hover as it is, even over something lying on the row.
 */
function leftRow(row: View | null, e: PointerEvent): boolean {
  const node = row as unknown as HTMLElement | null;
  if (!captureJustReleased || !node?.getBoundingClientRect) return true;
  const r = node.getBoundingClientRect();
  const { clientX: x, clientY: y } = e.nativeEvent;
  return x < r.left || x >= r.right || y < r.top || y >= r.bottom;
}

// The swipe container clips the card, so its focus ring lies inside; inside its border too, so that a
// focused card differs from the selected one, whose border is the tint.
const ringInsideBorder = { outlineOffset: -4 } as const;

/** The part of the web's focus events the row reads. */
type FocusEvent = { target: unknown; relatedTarget?: unknown };

const useRowStyles = themedStyles((c) => ({
  card: { backgroundColor: c.card, borderColor: 'transparent' },
  cardSelected: { borderColor: c.tint },
  cardPressed: { backgroundColor: c.border },
  secondary: { color: c.secondary },
  text: { color: c.text },
  open: { borderColor: c.tint, backgroundColor: c.background },
  openText: { color: c.tint },
  hover: { backgroundColor: c.card },
  pressed: { backgroundColor: c.border },
}));

function AlertRowImpl({ event, machine, now, onPress, onLongPress, selected = false, hoverAction }: AlertRowProps) {
  const t = useRowStyles();
  const [hovered, setHovered] = useState(false);
  // Keyboard focus anywhere in the row shows the hover action too, so the keyboard reaches it.
  const [keyFocus, setKeyFocus] = useState(false);
  const rowRef = useRef<View>(null);
  const link = event.link && openable(event.link) ? event.link : null;
  const short = shortSession(event.session_id);
  const showAction = (hovered || keyFocus) && hoverAction !== undefined;
  const focusLeft = (e: FocusEvent) => {
    const row = rowRef.current as unknown as HTMLElement | null;
    if (!row?.contains?.(e.relatedTarget as Node | null)) setKeyFocus(false);
  };
  const open = () => {
    if (link) openSessionLink(link).catch(() => window.alert("Couldn't open the session."));
  };
  return (
    <View
      ref={rowRef}
      {...({ dataSet: { [ROW_KEY]: event.id } } as object)}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={(e) => leftRow(rowRef.current, e) && setHovered(false)}
      {...{
        onFocus: (e: FocusEvent) => setKeyFocus(keyboardFocused(e.target)),
        onBlur: focusLeft,
        // Tab from a card the pointer focused: the action is there before the focus moves on.
        onKeyDown: (e: { key: string }) => e.key === 'Tab' && setKeyFocus(true),
      }}
    >
      <Pressable
        {...a11y({
          role: 'button',
          label: rowLabel(event, machine, now),
          hint: "Opens the alert's details. Hold for more options.",
        })}
        onPress={onPress}
        onLongPress={onLongPress}
        style={({ pressed }) => [
          styles.card,
          t.card,
          selected && t.cardSelected,
          pressed && t.cardPressed,
          ringInsideBorder,
        ]}
      >
        <View style={styles.top}>
          <StatusBadge type={event.type} />
          <Text style={[styles.time, t.secondary, showAction && styles.hidden]}>{timeLine(event, now)}</Text>
        </View>
        <Text numberOfLines={2} style={[styles.title, t.text]}>
          {alertTitle(event)}
          {short ? <Text style={t.secondary}>{` ${short}`}</Text> : null}
        </Text>
        {event.session_note ? (
          <Text numberOfLines={2} style={[styles.note, t.text]}>
            {event.session_note}
          </Text>
        ) : null}
        <Text numberOfLines={1} style={[styles.meta, t.secondary, link ? styles.metaRoom : null]}>
          {metaLine(event, machine)}
        </Text>
      </Pressable>
      {link ? (
        <Pressable
          accessibilityRole="link"
          accessibilityLabel="Open session"
          hitSlop={8}
          onPress={open}
          style={({ pressed }) => [styles.open, t.open, pressed && t.pressed]}
        >
          <Text style={[styles.openText, t.openText]}>Open ↗</Text>
        </Pressable>
      ) : null}
      {showAction ? (
        <Pressable
          accessibilityRole="button"
          accessibilityLabel={hoverAction.label}
          hitSlop={6}
          // Not on a row that moved under a pointer at rest: the user pointed at another one.
          onPress={(e) => pressPointedAt(event.id, e) && hoverAction.onPress()}
          style={({ pressed }) => [styles.hover, t.hover, pressed && t.pressed]}
        >
          <Text style={[styles.hoverText, t.text]}>{hoverAction.label}</Text>
        </Pressable>
      ) : null}
    </View>
  );
}

/** One alert as a card; re-renders only when one of its properties changes. */
export const AlertRow = memo(AlertRowImpl);

const styles = StyleSheet.create({
  card: { borderRadius: 14, padding: 14, gap: 4, borderWidth: 2 },
  top: { flexDirection: 'row', alignItems: 'center', justifyContent: 'space-between', gap: 8 },
  time: { fontSize: 13, fontVariant: ['tabular-nums'] },
  hidden: { opacity: 0 },
  title: { fontSize: 17, fontWeight: '600' },
  note: { fontSize: 15 },
  meta: { fontSize: 14 },
  metaRoom: { marginRight: 84 },
  open: {
    position: 'absolute',
    right: 12,
    bottom: 10,
    borderWidth: 1,
    borderRadius: 999,
    paddingHorizontal: 12,
    paddingVertical: 5,
  },
  openText: { fontSize: 14, fontWeight: '600' },
  hover: { position: 'absolute', top: 10, right: 10, paddingHorizontal: 6, paddingVertical: 4, borderRadius: 6 },
  hoverText: { fontSize: 13, fontWeight: '600', fontVariant: ['tabular-nums'] },
});
