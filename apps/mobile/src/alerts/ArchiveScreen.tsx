// The route archive: alerts handled at the computer and ones archived; archived ones can be restored.
import { useFocusEffect, useRouter } from 'expo-router';
import { useCallback, useMemo, useState } from 'react';
import { FlatList, StyleSheet, Text, View } from 'react-native';

import { machines as machineRows, type AlertEvent, type Machine } from '@/backend';
import { newestAnswer, useScreenError } from '@/saves';
import { Notice, errorText, pageWidth, useColors } from '@/ui';
import { AlertFilters } from './AlertFilters';
import { AlertRow } from './AlertRow';
import { matchesFilter } from './filters';
import { loadArchive, rememberMachines, setArchived, showAlertMenu } from './model';
import { useAlertWrites } from './useAlertWrites';
import { SwipeAction } from './SwipeAction';
import { ARCHIVE_DAYS, alertTitle, filterName } from './wording';

export function ArchiveScreen() {
  const c = useColors();
  const router = useRouter();
  // The archive as the last load answered (with what this page stored since); shown with what it is writing.
  const [loadedAlerts, setAlerts] = useState<AlertEvent[]>([]);
  const [machines, setMachines] = useState<ReadonlyMap<string, Machine>>(new Map());
  const [loaded, setLoaded] = useState(false);
  const error = useScreenError();
  const [now, setNow] = useState(() => new Date());
  const [machineFilter, setMachineFilter] = useState<string | null>(null);
  const [projectFilter, setProjectFilter] = useState<string | null>(null);
  const [answers] = useState(newestAnswer);

  // Restored alerts leave the archive at once.
  const overWrites = useAlertWrites((patch) => setAlerts((list) => list.map(patch)));
  const alerts = useMemo(
    () => overWrites(loadedAlerts).filter((e) => e.archived_at !== null || e.resolved_at !== null),
    [overWrites, loadedAlerts],
  );

  const { loadFailed } = error;
  const markLoaded = error.loaded;
  const load = useCallback(async () => {
    const mine = answers.begin();
    const [archive, rows] = await Promise.all([loadArchive(), machineRows.selectMachines(machineRows.MACHINE_COLUMNS)]);
    if (!answers.take(mine)) return;
    const failure = archive.error ?? rows.error;
    if (failure) loadFailed(errorText("Couldn't load the archive", failure.message));
    else {
      markLoaded();
      setAlerts(archive.data!);
      setMachines(new Map(rememberMachines(rows.data!).map((m) => [m.id, m])));
    }
    setNow(new Date());
    setLoaded(true);
  }, [answers, loadFailed, markLoaded]);

  useFocusEffect(
    useCallback(() => {
      void load();
    }, [load]),
  );

  const chosen = machineFilter !== null ? (machines.get(machineFilter) ?? null) : null;
  const shown = useMemo(
    () => alerts.filter((e) => matchesFilter(e, { machineId: chosen?.id ?? null, project: projectFilter })),
    [alerts, chosen, projectFilter],
  );
  const name = filterName(chosen, projectFilter);

  const restore = (id: string) => {
    error.acting();
    void setArchived([id], false).then((message) => {
      if (message === null) return;
      error.writeFailed(errorText("Couldn't restore", message));
      void load();
    });
  };
  const open = (id: string) => router.push(`/alert/${id}`);

  const renderItem = ({ item }: { item: AlertEvent }) => {
    const machine = item.machine_id ? machines.get(item.machine_id) : undefined;
    if (item.resolved_at) {
      return <AlertRow event={item} machine={machine} now={now} onPress={() => open(item.id)} />;
    }
    return (
      <SwipeAction label="Restore" tone="restore" onAction={() => restore(item.id)}>
        <AlertRow
          event={item}
          machine={machine}
          now={now}
          hoverAction={{ label: 'Restore', onPress: () => restore(item.id) }}
          onPress={() => open(item.id)}
          onLongPress={() => showAlertMenu(alertTitle(item), true, () => restore(item.id))}
        />
      </SwipeAction>
    );
  };

  const header = (
    <View style={styles.header}>
      {error.text ? <Notice tone="error">{error.text}</Notice> : null}
      <Text style={[styles.intro, { color: c.secondary }]}>
        Alerts you handled at the computer, and ones you archived. Archived alerts are deleted {ARCHIVE_DAYS} days after
        you archive them. Point at one to restore it.
      </Text>
      <AlertFilters
        machines={machines}
        events={alerts}
        machineId={chosen?.id ?? null}
        project={projectFilter}
        onMachine={setMachineFilter}
        onProject={setProjectFilter}
      />
    </View>
  );
  const empty = loaded ? (
    <Text style={[styles.empty, { color: c.secondary }]}>
      {name ? `Nothing handled or archived from ${name}.` : 'Nothing handled or archived yet.'}
    </Text>
  ) : null;

  return (
    <FlatList
      style={{ backgroundColor: c.background }}
      contentContainerStyle={styles.content}
      data={shown}
      keyExtractor={(e) => e.id}
      renderItem={({ item }) => <View style={pageWidth}>{renderItem({ item })}</View>}
      ListHeaderComponent={<View style={pageWidth}>{header}</View>}
      ListEmptyComponent={empty}
      ItemSeparatorComponent={Gap}
    />
  );
}

const Gap = () => <View style={styles.gap} />;

const styles = StyleSheet.create({
  content: { padding: 16 },
  header: { gap: 10, marginBottom: 12 },
  intro: { fontSize: 14, lineHeight: 19 },
  empty: { fontSize: 16, textAlign: 'center', marginTop: 40 },
  gap: { height: 10 },
});
