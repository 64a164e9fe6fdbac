// The home screen's data: the open alerts and the computers, loaded on focus, on the page becoming
// visible, on live notices and on a 15 s tick, with the tray count sent after every change.
import { useFocusEffect } from 'expo-router';
import { useCallback, useEffect, useRef, useState } from 'react';
import { AppState } from 'react-native';

import { archiveAllUpTo, loadAlerts, matchesFilter, rememberMachines, setArchived, type AlertScope } from '@/alerts';
import { machines as machineRows, type AlertEvent, type Machine } from '@/backend';
import { setOpenCount } from '@/host';
import { LIVE_FALLBACK_MS, isLiveUp, subscribeLive } from '@/live';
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
  const [alerts, setAlertsState] = useState<AlertEvent[]>([]);
  const [machines, setMachines] = useState<ReadonlyMap<string, Machine>>(new Map());
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [now, setNow] = useState(() => new Date());
  const [refreshKey, setRefreshKey] = useState(0);

  const alertsRef = useRef(alerts);
  const machinesRef = useRef(machines);
  const loadedRef = useRef(false);
  const filters = useRef({ machineFilter, projectFilter });
  filters.current = { machineFilter, projectFilter };
  const mounted = useRef(true);
  // The loads begun, and the newest whose answer is shown: loads can answer out of order.
  const loads = useRef({ begun: 0, shown: 0 });
  // What archives made here take off the list, kept off the answers of loads begun before they answered
  // (a load begun after an archive answered shows what the backend holds).
  const archiving = useRef(new Set<{ hides: (e: AlertEvent) => boolean; answeredAt: number | null }>());
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const setAlerts = useCallback((list: AlertEvent[]) => {
    alertsRef.current = list;
    setAlertsState(list);
    setOpenCount(list.length);
  }, []);

  // The load that follows a failed write keeps the write's error on screen; the next one clears it.
  const load = useCallback(
    async (keepError = false) => {
      const { machineFilter: machineId, projectFilter: project } = filters.current;
      const seq = ++loads.current.begun;
      const [answer, rows] = await Promise.all([loadAlerts({ machineId, project }), machineRows.selectMachines()]);
      if (!mounted.current || seq < loads.current.shown) return;
      loads.current.shown = seq;
      const failure = answer.error ?? rows.error;
      if (failure) {
        setError(errorText("Couldn't load alerts", failure.message));
        if (!loadedRef.current) setOpenCount(0);
      } else {
        if (!keepError) setError(null);
        const previous = new Map(alertsRef.current.map((e) => [e.id, e]));
        const hidden = [...archiving.current].filter((a) => a.answeredAt === null || a.answeredAt >= seq);
        for (const a of archiving.current) if (!hidden.includes(a)) archiving.current.delete(a);
        const shown = answer.data!.filter((e) => !hidden.some((a) => a.hides(e)));
        setAlerts(keepUnchanged(previous, shown));
        const list = keepUnchanged(machinesRef.current, rememberMachines(rows.data!));
        const map = new Map(list.map((m) => [m.id, m]));
        machinesRef.current = map;
        setMachines(map);
      }
      loadedRef.current = true;
      setNow(new Date());
      setLoaded(true);
      setRefreshKey((k) => k + 1);
    },
    [setAlerts],
  );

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

  const failed = useCallback(
    (message: string) => {
      if (!mounted.current) return;
      setError(errorText("Couldn't archive", message));
      void load(true);
    },
    [load],
  );

  const hide = useCallback(
    (hides: (e: AlertEvent) => boolean, answeredAt: number | null) => {
      const entry = { hides, answeredAt };
      archiving.current.add(entry);
      setAlerts(alertsRef.current.filter((e) => !hides(e)));
      return entry;
    },
    [setAlerts],
  );

  // The detail pane's archive has answered when it tells.
  const drop = useCallback((id: string) => void hide((e) => e.id === id, loads.current.begun), [hide]);

  /** Takes what `hides` names off the list while `write` archives it; a failure brings it back with a load. */
  const archiveShown = useCallback(
    (hides: (e: AlertEvent) => boolean, write: () => Promise<string | null>) => {
      const entry = hide(hides, null);
      void write().then((message) => {
        if (message === null) entry.answeredAt = loads.current.begun;
        else {
          archiving.current.delete(entry);
          failed(message);
        }
      });
    },
    [hide, failed],
  );

  const archive = useCallback(
    (id: string) =>
      archiveShown(
        (e) => e.id === id,
        () => setArchived([id], true),
      ),
    [archiveShown],
  );

  const clearUpTo = useCallback(
    (createdAt: string, scope: AlertScope) => {
      const upTo = Date.parse(createdAt);
      archiveShown(
        (e) => matchesFilter(e, scope) && Date.parse(e.created_at) <= upTo,
        () => archiveAllUpTo(createdAt, scope),
      );
    },
    [archiveShown],
  );

  return { alerts, machines, loaded, error, now, refreshKey, load: reload, archive, drop, clearUpTo };
}
