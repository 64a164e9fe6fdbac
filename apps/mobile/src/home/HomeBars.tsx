// The computers bar and the view switch at the top of the home screen's two views.
import { useRouter } from 'expo-router';
import { Pressable, StyleSheet, Text, View } from 'react-native';

import type { Machine } from '@/backend';
import { useColors } from '@/ui';

export type HomeView = 'checklist' | 'alerts';

export function ComputersBar({ machines }: { machines: readonly Machine[] }) {
  const c = useColors();
  const router = useRouter();
  const count = machines.length === 1 ? '1 computer' : `${machines.length} computers`;
  return (
    <View style={[styles.bar, { backgroundColor: c.card }]}>
      <Pressable
        accessibilityRole="button"
        accessibilityLabel={`${count} connected`}
        accessibilityHint="Opens Settings, where you can rename or remove a computer"
        onPress={() => router.push('/settings')}
        style={({ pressed }) => [styles.count, { opacity: pressed ? 0.7 : 1 }]}
      >
        <Text numberOfLines={1} style={[styles.countText, { color: c.text }]}>
          {count} <Text style={{ color: c.secondary }}>›</Text>
        </Text>
      </Pressable>
      <Pressable
        accessibilityRole="button"
        accessibilityLabel="Add a computer"
        hitSlop={6}
        onPress={() => router.push('/setup')}
        style={({ pressed }) => [styles.pill, { backgroundColor: c.tint, opacity: pressed ? 0.7 : 1 }]}
      >
        <Text style={[styles.pillText, { color: c.tintText }]}>+ Add computer</Text>
      </Pressable>
    </View>
  );
}

export type ViewSwitchProps = { value: HomeView; onChange: (view: HomeView) => void; openAlerts: number };

export function ViewSwitch({ value, onChange, openAlerts }: ViewSwitchProps) {
  const c = useColors();
  const tabs: [HomeView, string][] = [
    ['checklist', 'Checklist'],
    ['alerts', openAlerts > 0 ? `Alerts (${openAlerts})` : 'Alerts'],
  ];
  return (
    <View accessibilityRole="tablist" style={[styles.tabs, { backgroundColor: c.border }]}>
      {tabs.map(([key, label]) => {
        const selected = key === value;
        return (
          <Pressable
            key={key}
            accessibilityRole="tab"
            aria-selected={selected}
            onPress={() => onChange(key)}
            style={[styles.tab, selected && { backgroundColor: c.card }]}
          >
            <Text style={[styles.tabText, { color: selected ? c.text : c.secondary }]}>{label}</Text>
          </Pressable>
        );
      })}
    </View>
  );
}

const styles = StyleSheet.create({
  bar: {
    flexDirection: 'row',
    alignItems: 'center',
    borderRadius: 12,
    paddingTop: 8,
    paddingBottom: 8,
    paddingLeft: 14,
    paddingRight: 8,
    gap: 10,
  },
  count: { flex: 1 },
  countText: { fontSize: 16, fontWeight: '500' },
  pill: { borderRadius: 16, paddingHorizontal: 12, paddingVertical: 7 },
  pillText: { fontSize: 15, fontWeight: '600' },
  tabs: { flexDirection: 'row', borderRadius: 10, padding: 3 },
  tab: { flex: 1, borderRadius: 8, paddingVertical: 7, alignItems: 'center' },
  tabText: { fontSize: 15, fontWeight: '600', textAlign: 'center' },
});
