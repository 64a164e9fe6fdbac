// The home screen: the checklist or the open alerts, kept current, with the alert detail beside the
// list on a wide window.
import { Stack, useRouter } from 'expo-router';
import { useIsFocused } from 'expo-router/react-navigation';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';
import { useSafeAreaInsets } from 'react-native-safe-area-context';

import {
  AlertDetail,
  AlertFilters,
  AlertList,
  alertSections,
  alertTitle,
  filterName,
  matchesFilter,
  setupSeen,
  showAlertMenu,
  type AlertScope,
  type RowActions,
} from '@/alerts';
import type { AlertEvent } from '@/backend';
import { ChecklistView } from '@/checklist';
import { confirm } from '@/host';
import { useDraftReturn, useSession } from '@/session';
import { Button, Notice, headerInset, useColors, useWide } from '@/ui';

import { ComputersBar, ViewSwitch, type HomeView } from './HomeBars';
import { useHomeAlerts } from './useHomeAlerts';

function HeaderButton({ label, onPress }: { label: string; onPress: () => void }) {
  const c = useColors();
  return (
    <Pressable accessibilityRole="button" accessibilityLabel={label} hitSlop={8} onPress={onPress} style={headerInset}>
      <Text style={[styles.headerButton, { color: c.text }]}>{label}</Text>
    </Pressable>
  );
}

function NewSessionButton({ bottom }: { bottom: number }) {
  const c = useColors();
  const router = useRouter();
  return (
    <Pressable
      accessibilityRole="button"
      accessibilityLabel="Start a session on a computer"
      onPress={() => router.push('/new-session')}
      style={({ pressed }) => [
        styles.fab,
        { bottom: 16 + bottom, backgroundColor: c.tint, shadowColor: c.tint, opacity: pressed ? 0.8 : 1 },
      ]}
    >
      <Text style={[styles.fabText, { color: c.tintText }]}>+ New session</Text>
    </Pressable>
  );
}

function SetupBlock({ title, text }: { title?: string; text: string }) {
  const c = useColors();
  const router = useRouter();
  return (
    <View style={styles.emptyBlock}>
      {title ? <Text style={[styles.emptyTitle, { color: c.text }]}>{title}</Text> : null}
      <Text style={[styles.emptyText, { color: c.secondary }]}>{text}</Text>
      <Button title="Set up a computer" onPress={() => router.push('/setup')} />
    </View>
  );
}

export function HomeScreen() {
  const c = useColors();
  const router = useRouter();
  const wide = useWide();
  const insets = useSafeAreaInsets();
  const { session } = useSession();
  const userId = session?.user?.id ?? null;
  useDraftReturn(userId);

  const [view, setView] = useState<HomeView>('checklist');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [machineFilter, setMachineFilter] = useState<string | null>(null);
  const [projectFilter, setProjectFilter] = useState<string | null>(null);
  const data = useHomeAlerts(machineFilter, projectFilter);
  const { alerts, machines, loaded, error, now, refreshKey } = data;

  const chosen = machineFilter !== null ? (machines.get(machineFilter) ?? null) : null;
  const scope = useMemo<AlertScope>(
    () => ({ machineId: chosen ? chosen.id : null, project: projectFilter }),
    [chosen, projectFilter],
  );
  const shown = useMemo(() => alerts.filter((e) => matchesFilter(e, scope)), [alerts, scope]);
  const sections = useMemo(() => alertSections(shown), [shown]);
  const name = filterName(chosen, projectFilter);
  const computers = useMemo(() => [...machines.values()].filter((m) => m.revoked_at == null), [machines]);
  const sessionsPossible = computers.some((m) => m.remote_folders != null);

  // The setup wizard, once per mount, for a user without computers who has not seen it; decided while this
  // screen is in front, so that it never opens over a screen the user went to before the first load answered.
  const focused = useIsFocused();
  const setupDecided = useRef(false);
  useEffect(() => {
    if (!loaded || !focused || userId === null || setupDecided.current) return;
    setupDecided.current = true;
    if (computers.length === 0 && error === null && !setupSeen(userId)) router.push('/setup');
  }, [loaded, focused, userId, computers.length, error, router]);

  // New options make the stack render again, and all below it; so they change only with the view.
  const options = useMemo(
    () => ({
      title: view === 'alerts' ? 'Alerts' : 'Checklist',
      headerTitleAlign: 'center' as const,
      headerLeft: () => <HeaderButton label="Archive" onPress={() => router.push('/archive')} />,
      headerRight: () => <HeaderButton label="Settings" onPress={() => router.push('/settings')} />,
    }),
    [view, router],
  );

  const twoPanes = wide && view === 'alerts';
  const detailId = twoPanes
    ? shown.some((e) => e.id === selectedId)
      ? selectedId
      : (sections[0]?.data[0]?.id ?? null)
    : null;

  const latest = useRef({ twoPanes, archive: data.archive });
  latest.current = { twoPanes, archive: data.archive };
  const actions = useMemo<RowActions>(
    () => ({
      open: (id) => (latest.current.twoPanes ? setSelectedId(id) : router.push(`/alert/${id}`)),
      archive: (id) => latest.current.archive(id),
      menu: (e: AlertEvent) => showAlertMenu(alertTitle(e), false, () => latest.current.archive(e.id)),
    }),
    [router],
  );

  const clearAll = useCallback(() => {
    const title = name ? `Clear all alerts from ${name}?` : 'Clear all alerts?';
    confirm(title, 'They move to the archive, where you can restore them for 7 days.', 'Clear all', () => {
      const newest = shown[0];
      if (newest) data.clearUpTo(newest.created_at, scope);
    });
  }, [name, shown, data, scope]);

  const bars = (
    <>
      <ViewSwitch value={view} onChange={setView} openAlerts={alerts.length} />
      {computers.length > 0 ? <ComputersBar machines={computers} /> : null}
      {error ? <Notice tone="error">{error}</Notice> : null}
    </>
  );

  const fabRoom = sessionsPossible ? 72 + insets.bottom : 0;
  let body;
  if (view === 'checklist') {
    body = (
      <ChecklistView
        header={<View style={styles.headerColumn}>{bars}</View>}
        refreshKey={refreshKey}
        bottomInset={fabRoom}
        empty={
          loaded && computers.length === 0 ? (
            <SetupBlock
              title="No computers yet"
              text="Connect a computer to start getting alerts. Each session it runs gets an item on this checklist."
            />
          ) : undefined
        }
      />
    );
  } else {
    const header = (
      <View style={[styles.headerColumn, styles.listHeader]}>
        {bars}
        <AlertFilters
          machines={machines}
          events={alerts}
          machineId={scope.machineId ?? null}
          project={projectFilter}
          onMachine={setMachineFilter}
          onProject={setProjectFilter}
        />
        {shown.length > 1 ? (
          <Pressable accessibilityRole="button" hitSlop={8} onPress={clearAll} style={styles.clear}>
            <Text style={[styles.clearText, { color: c.secondary }]}>Clear all</Text>
          </Pressable>
        ) : null}
      </View>
    );
    const empty = name ? (
      <Text style={[styles.emptyText, { color: c.secondary }]}>No alerts from {name}.</Text>
    ) : !loaded ? null : computers.length > 0 ? (
      <View style={styles.emptyBlock}>
        <Text style={[styles.emptyTitle, { color: c.text }]}>No alerts yet</Text>
        <Text style={[styles.emptyText, { color: c.secondary }]}>
          When a coding agent session (Claude Code, Codex, Gemini CLI, opencode or Cursor) on one of your computers
          finishes, needs you, or fails, it shows up here.
        </Text>
      </View>
    ) : (
      <SetupBlock title="No alerts yet" text="Connect a computer to start getting alerts. It takes about a minute." />
    );
    body = (
      <AlertList
        sections={sections}
        scopeKey={`${scope.machineId ?? ''}\n${scope.project ?? ''}`}
        machines={machines}
        now={now}
        selectedId={detailId}
        actions={actions}
        header={header}
        empty={empty}
        bottomPadding={sessionsPossible ? 72 + insets.bottom : 0}
      />
    );
  }

  const fab = sessionsPossible ? <NewSessionButton bottom={insets.bottom} /> : null;
  return (
    <View style={[styles.root, { backgroundColor: c.background }]}>
      <Stack.Screen options={options} />
      {twoPanes ? (
        <View style={styles.panes}>
          <View style={[styles.listPane, { borderRightColor: c.border }]}>
            {body}
            {fab}
          </View>
          <View style={styles.detailPane}>
            {detailId ? (
              <AlertDetail
                key={detailId}
                id={detailId}
                refreshKey={refreshKey}
                onArchived={() => {
                  data.drop(detailId);
                  setSelectedId(null);
                }}
              />
            ) : loaded ? (
              <Text style={[styles.noneSelected, { color: c.secondary }]}>No alert selected</Text>
            ) : null}
          </View>
        </View>
      ) : (
        <>
          {body}
          {fab}
        </>
      )}
    </View>
  );
}

const styles = StyleSheet.create({
  root: { flex: 1 },
  headerButton: { fontSize: 17 },
  headerColumn: { gap: 10 },
  listHeader: { marginBottom: 6 },
  clear: { alignSelf: 'flex-end' },
  clearText: { fontSize: 15 },
  panes: { flex: 1, flexDirection: 'row' },
  listPane: { width: 400, borderRightWidth: 1 },
  detailPane: { flex: 1 },
  noneSelected: { fontSize: 16, textAlign: 'center', marginTop: 80 },
  emptyBlock: { gap: 12, alignItems: 'stretch', marginTop: 24 },
  emptyTitle: { fontSize: 20, fontWeight: '600', textAlign: 'center' },
  emptyText: { fontSize: 15, textAlign: 'center' },
  fab: {
    position: 'absolute',
    right: 16,
    borderRadius: 24,
    paddingHorizontal: 20,
    paddingVertical: 13,
    shadowOpacity: 0.35,
    shadowRadius: 8,
    shadowOffset: { width: 0, height: 3 },
  },
  fabText: { fontSize: 17, fontWeight: '600' },
});
