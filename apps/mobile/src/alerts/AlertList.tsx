// The home screen's sectioned list of open alerts.
import { memo, type ReactElement } from 'react';
import { SectionList, StyleSheet, Text, View } from 'react-native';

import type { AlertEvent, Machine } from '@/backend';
import { useColors } from '@/ui';
import { AlertRow, timeLine } from './AlertRow';
import { alertSections, type AlertSection } from './filters';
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
    timeLine(a.event, a.now) === timeLine(b.event, b.now),
);

const TITLES = { attention: 'Needs attention', finished: 'Finished' } as const;

export type AlertListProps = {
  shown: readonly AlertEvent[];
  machines: ReadonlyMap<string, Machine>;
  now: Date;
  selectedId: string | null;
  actions: RowActions;
  header: ReactElement;
  empty: ReactElement | null;
  bottomPadding: number;
};

function AlertListImpl({ shown, machines, now, selectedId, actions, header, empty, bottomPadding }: AlertListProps) {
  const c = useColors();
  const sections = alertSections([...shown]);
  const first = sections[0]?.key;
  return (
    <SectionList<AlertEvent, AlertSection>
      style={{ backgroundColor: c.background }}
      contentContainerStyle={[styles.content, { paddingBottom: 16 + bottomPadding }]}
      sections={sections}
      keyExtractor={(e) => e.id}
      stickySectionHeadersEnabled={false}
      ListHeaderComponent={header}
      ListEmptyComponent={empty}
      renderSectionHeader={({ section }) =>
        section.key === 'finished' && first === 'finished' ? null : (
          <Text
            accessibilityRole="header"
            style={[styles.section, { color: c.secondary }, section.key !== first && styles.later]}
          >
            {TITLES[section.key].toUpperCase()}
          </Text>
        )
      }
      ItemSeparatorComponent={Gap}
      renderItem={({ item }) => (
        <HomeRow
          event={item}
          machine={item.machine_id ? machines.get(item.machine_id) : undefined}
          now={now}
          selected={item.id === selectedId}
          actions={actions}
        />
      )}
    />
  );
}

const Gap = () => <View style={styles.gap} />;

export const AlertList = memo(AlertListImpl);

const styles = StyleSheet.create({
  content: { padding: 16 },
  section: { fontSize: 13, fontWeight: '600', letterSpacing: 0.5, marginBottom: 8 },
  later: { marginTop: 24 },
  gap: { height: 10 },
});
