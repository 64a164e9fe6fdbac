// The computers bar and the view switch at the top of the home screen's two views.
import { useRouter } from 'expo-router';
import { Pressable, StyleSheet, Text, View } from 'react-native';

import type { Machine } from '@/backend';
import { a11y, groupItem, useColors, useKeepFocus } from '@/ui';

export type HomeView = 'checklist' | 'alerts';

export function ComputersBar({ machines }: { machines: readonly Machine[] }) {
  const c = useColors();
  const router = useRouter();
  const count = machines.length === 1 ? '1 computer' : `${machines.length} computers`;
  return (
    <View style={[styles.bar, { backgroundColor: c.card }]}>
      <Pressable
        {...a11y({
          role: 'button',
          label: `${count} connected`,
          hint: 'Opens Settings, where you can rename or remove a computer',
        })}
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
  const keys = tabs.map(([key]) => key);
  return (
    <View accessibilityRole="tablist" style={[styles.tabs, { backgroundColor: c.border }]}>
      {tabs.map(([key, label]) => (
        <ViewTab
          key={key}
          label={label}
          selected={key === value}
          keys={groupItem('tab', keys, key, value, onChange)}
          onPress={() => onChange(key)}
        />
      ))}
    </View>
  );
}

type ViewTabProps = {
  label: string;
  selected: boolean;
  keys: ReturnType<typeof groupItem>;
  onPress: () => void;
};

function ViewTab({ label, selected, keys, onPress }: ViewTabProps) {
  const c = useColors();
  // Each view draws its own switch, so a change of view makes a new one: the focus goes over to its chosen tab.
  const ref = useKeepFocus<View>('home-view-switch', selected);
  return (
    <Pressable
      ref={ref}
      {...a11y({ role: 'tab', state: { selected } })}
      {...keys}
      onPress={onPress}
      style={[styles.tab, selected && { backgroundColor: c.card }]}
    >
      <Text style={[styles.tabText, { color: selected ? c.text : c.secondary }]}>{label}</Text>
    </Pressable>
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
