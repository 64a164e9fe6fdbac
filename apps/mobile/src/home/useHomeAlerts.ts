// The home screen's data: the open alerts and the computers, loaded on focus, on the page becoming
// visible, on live notices and on a 15 s tick, with the tray count sent after every change.
import { useFocusEffect } from 'expo-router';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { AppState } from 'react-native';

import { archiveAllUpTo, loadAlerts, rememberMachines, setArchived, useAlertWrites, type AlertScope } from '@/alerts';
import { machines as machineRows, type AlertEvent, type Machine } from '@/backend';
import { setOpenCount } from '@/host';
import { LIVE_FALLBACK_MS, isLiveUp, subscribeLive } from '@/live';
import { newestAnswer, useScreenError } from '@/saves';
import { errorText } from '@/ui';

export const TICK_MS = 15_000;
export const NOW_MS = 30_000;
const LIVE_KINDS = ['alerts', 'checklist'];

/** Whether two records hold the same fields: plain values compared as they are, lists and objects as JSON. */
function same(a: object, b: object): boolean {
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(x);
  if (keys.length !== Object.keys(y).length) return false;
  return keys.every(
    (k) =>
      x[k] === y[k] ||
      (typeof x[k] === 'object' && x[k] !== null && k in y && JSON.stringify(x[k]) === JSON.stringify(y[k])),
  );
}

/** `next` with each record that equals its previous version replaced by that version, so rows keep their identity. */
export function keepUnchanged<T extends { id: string }>(previous: ReadonlyMap<string, T>, next: T[]): T[] {
  return next.map((r) => {
    const old = previous.get(r.id);
    return old && same(old, r) ? old : r;
  });
}

export interface HomeAlerts {
  alerts: AlertEvent[];
  machines: ReadonlyMap<string, Machine>;
  loaded: boolean;
  error: string | null;
  now: Date;
  refreshKey: number;
  load: () => void;
  archive: (id: string) => void;
  /** Drops an alert archived elsewhere on this screen (the detail pane). */
  drop: (id: string) => void;
  clearUpTo: (createdAt: string, scope: AlertScope) => void;
}

export function useHomeAlerts(machineFilter: string | null, projectFilter: string | null): HomeAlerts {
  // The open alerts as the last load answered (with what this page stored since), less those dropped here.
  const [loadedAlerts, setLoadedAlerts] = useState<AlertEvent[]>([]);
  const [machines, setMachines] = useState<ReadonlyMap<string, Machine>>(new Map());
  const [loaded, setLoaded] = useState(false);
  const error = useScreenError();
  const [now, setNow] = useState(() => new Date());
  const [refreshKey, setRefreshKey] = useState(0);

  // What this page writes shows at once: an archive takes its alerts off, a note shows on its session's rows.
  const overWrites = useAlertWrites((patch) => setLoadedAlerts((list) => list.map(patch)));
  const alerts = useMemo(
    () => overWrites(loadedAlerts).filter((e) => e.archived_at === null),
    [overWrites, loadedAlerts],
  );

  const alertsRef = useRef(loadedAlerts);
  alertsRef.current = loadedAlerts;
  const machinesRef = useRef(machines);
  const filters = useRef({ machineFilter, projectFilter });
  filters.current = { machineFilter, projectFilter };
  const mounted = useRef(true);
  // Loads can answer out of order.
  const [answers] = useState(newestAnswer);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  // Every change of the list after the first load, and every successful load, tells the tray.
  useEffect(() => {
    if (loaded) setOpenCount(alerts.length);
  }, [alerts, loaded]);

  const { loadFailed } = error;
  const markLoaded = error.loaded;
  const load = useCallback(async () => {
    const { machineFilter: machineId, projectFilter: project } = filters.current;
    const mine = answers.begin();
    const [answer, rows] = await Promise.all([loadAlerts({ machineId, project }), machineRows.selectMachines()]);
    if (!mounted.current || !answers.take(mine)) return;
    const failure = answer.error ?? rows.error;
    // A failed first load counts as loaded too: the tray then says 0.
    if (failure) loadFailed(errorText("Couldn't load alerts", failure.message));
    else {
      markLoaded();
      const previous = new Map(alertsRef.current.map((e) => [e.id, e]));
      setLoadedAlerts(keepUnchanged(previous, answer.data!));
      const list = keepUnchanged(machinesRef.current, rememberMachines(rows.data!));
      const map = new Map(list.map((m) => [m.id, m]));
      machinesRef.current = map;
      setMachines(map);
    }
    setLoaded(true);
    setNow(new Date());
    setRefreshKey((k) => k + 1);
  }, [answers, loadFailed, markLoaded]);

  const reload = useCallback(() => void load(), [load]);

  // Focus, and filter changes while focused.
  useFocusEffect(
    useCallback(() => {
      reload();
      // The filters are read through a ref; listing them loads again when they change.
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, [reload, machineFilter, projectFilter]),
  );

  // The page becoming visible again, focused or not.
  useEffect(() => {
    const sub = AppState.addEventListener('change', (state) => {
      if (state === 'active') reload();
    });
    return () => sub.remove();
  }, [reload]);

  // Live notices and the tick run while the screen is mounted, also under other screens and in the tray.
  useEffect(() => {
    let last = Date.now();
    const unsubscribe = subscribeLive(LIVE_KINDS, () => {
      last = Date.now();
      reload();
    });
    const tick = setInterval(() => {
      if (isLiveUp() && Date.now() - last < LIVE_FALLBACK_MS) return;
      last = Date.now();
      reload();
    }, TICK_MS);
    return () => {
      unsubscribe();
      clearInterval(tick);
    };
  }, [reload, machineFilter, projectFilter]);

  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), NOW_MS);
    return () => clearInterval(timer);
  }, []);

  /** Archives with `write`: the model takes its alerts off at once; a failure brings them back with a load. */
  const { acting, writeFailed } = error;
  const archiveWith = useCallback(
    (write: () => Promise<string | null>) => {
      acting();
      void write().then((message) => {
        if (message === null || !mounted.current) return;
        writeFailed(errorText("Couldn't archive", message));
        reload();
      });
    },
    [acting, writeFailed, reload],
  );

  const archive = useCallback((id: string) => archiveWith(() => setArchived([id], true)), [archiveWith]);

  const clearUpTo = useCallback(
    (createdAt: string, scope: AlertScope) => archiveWith(() => archiveAllUpTo(createdAt, scope)),
    [archiveWith],
  );

  // The detail pane's archive went through the model, which has told this list already.
  const drop = useCallback((id: string) => setLoadedAlerts((list) => list.filter((e) => e.id !== id)), []);

  return { alerts, machines, loaded, error: error.text, now, refreshKey, load: reload, archive, drop, clearUpTo };
}
