// The item screen's alert rows. The alerts feature's `AlertRow` and `SwipeAction` take this component's
// place once they are here; until then a plain card per alert with its hover button and long-press menu.
import { useRouter } from 'expo-router';
import { useState } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';

import type { AlertEvent, Machine } from '@/backend';
import { useColors, type Colors } from '@/ui';

import { STATUS, alertTitle, formatDuration, relativeTime, showAlertMenu, toolName } from './alertsBridge';

const statusColor = (type: string, c: Colors) =>
  type === 'failed' ? c.danger : type === 'needs_input' ? c.warning : c.success;

export function ItemAlertRow({
  alert,
  machine,
  now,
  onAction,
}: {
  alert: AlertEvent;
  machine: Machine | undefined;
  now: number;
  /** Archive (true) or restore (false) this alert; not given for a resolved alert. */
  onAction?: (archive: boolean) => void;
}) {
  const c = useColors();
  const router = useRouter();
  const [hovered, setHovered] = useState(false);
  const archived = Boolean(alert.archived_at);
  const verb = archived ? 'Restore' : 'Archive';
  const when = `${alert.resolved_at ? 'Handled · ' : archived ? 'Archived · ' : ''}${relativeTime(alert.created_at, new Date(now))}`;
  const meta = [
    alert.project,
    machine?.name ?? 'Unknown computer',
    toolName(alert.tool),
    formatDuration(alert.duration_s),
  ]
    .filter(Boolean)
    .join(' · ');
  const color = statusColor(alert.type, c);
  const open = () => router.push({ pathname: '/alert/[id]', params: { id: alert.id } });
  return (
    <View onPointerEnter={() => setHovered(true)} onPointerLeave={() => setHovered(false)}>
      <Pressable
        accessibilityRole="button"
        accessibilityHint="Opens the alert's details. Hold for more options."
        onPress={open}
        onLongPress={onAction ? () => showAlertMenu(alertTitle(alert), archived, () => onAction(!archived)) : undefined}
        style={({ pressed }) => [styles.card, { backgroundColor: pressed ? c.border : c.card }]}
      >
        <View style={styles.top}>
          <View style={styles.badge}>
            <View style={[styles.dot, { backgroundColor: color }]} />
            <Text style={[styles.status, { color }]}>{STATUS[alert.type] ?? alert.type}</Text>
          </View>
          <Text style={[styles.when, { color: c.secondary, opacity: hovered && onAction ? 0 : 1 }]}>{when}</Text>
        </View>
        <Text numberOfLines={2} style={[styles.title, { color: c.text }]}>
          {alertTitle(alert)}
        </Text>
        {alert.session_note ? (
          <Text numberOfLines={2} style={[styles.note, { color: c.text }]}>
            {alert.session_note}
          </Text>
        ) : null}
        <Text numberOfLines={1} style={[styles.meta, { color: c.secondary }]}>
          {meta}
        </Text>
      </Pressable>
      {hovered && onAction && (
        <Pressable
          accessibilityRole="button"
          hitSlop={6}
          onPress={() => onAction(!archived)}
          style={({ pressed }) => [styles.hover, { backgroundColor: pressed ? c.border : c.card }]}
        >
          <Text style={[styles.hoverText, { color: c.text }]}>{verb}</Text>
        </Pressable>
      )}
    </View>
  );
}

const styles = StyleSheet.create({
  card: { borderRadius: 14, padding: 14, gap: 4, borderWidth: 2, borderColor: 'transparent' },
  top: { flexDirection: 'row', justifyContent: 'space-between', alignItems: 'center' },
  badge: { flexDirection: 'row', alignItems: 'center', gap: 6 },
  dot: { width: 8, height: 8, borderRadius: 4 },
  status: { fontSize: 14, fontWeight: '600' },
  when: { fontSize: 13, fontVariant: ['tabular-nums'] },
  title: { fontSize: 17, fontWeight: '600' },
  note: { fontSize: 15 },
  meta: { fontSize: 14 },
  hover: { position: 'absolute', top: 10, right: 10, paddingHorizontal: 6, paddingVertical: 4, borderRadius: 6 },
  hoverText: { fontSize: 13, fontWeight: '600', fontVariant: ['tabular-nums'] },
});
