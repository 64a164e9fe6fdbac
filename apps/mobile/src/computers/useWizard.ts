// The setup wizard's polling: each focus polls at once, asks for a pairing code and polls every 4 s;
// the known computers are those of the first poll sent that succeeds; the code is renewed 10 minutes
// before it expires. Polls overlap, so each answer is dated by when its poll was sent.
import { useFocusEffect } from 'expo-router';
import { useCallback, useRef, useState } from 'react';

import { events, machines, pairing, type PairingCode } from '@/backend';
import { EMPTY_PROGRESS, refreshTimeOf, splitComputers, type Progress } from './wizard';

export const WIZARD_POLL_MS = 4000;

export function useWizard() {
  const [progress, setProgress] = useState<Progress | null>(null);
  const [code, setCode] = useState<PairingCode | null>(null);
  const [codeTried, setCodeTried] = useState(false);
  const known = useRef<Set<string> | null>(null);
  const refreshAt = useRef<number | null>(null);
  // Polls by number in the order sent: the newest shown, and those not answered yet.
  const polls = useRef({ sent: 0, shown: 0, open: new Set<number>() });

  const requestCode = useCallback(async () => {
    const { data } = await pairing.newCode();
    if (data) {
      setCode(data);
      refreshAt.current = refreshTimeOf(data.expires_at);
    }
    setCodeTried(true);
  }, []);

  const poll = useCallback(async () => {
    const p = polls.current;
    const n = ++p.sent;
    p.open.add(n);
    const { data: rows, error } = await machines.listConnected();
    p.open.delete(n);
    if (n <= p.shown) return;
    if (error !== null) {
      setProgress((shown) => shown ?? EMPTY_PROGRESS);
      return;
    }
    if (!known.current) {
      // An earlier poll may still answer: the computers it sees are the ones that were there before.
      if ([...p.open].some((m) => m < n)) return;
      known.current = new Set(rows.map((r) => r.id));
    }
    const { connected, added } = splitComputers(rows, known.current);
    const alert = added ? await events.hasFirstAlert(added.id) : false;
    if (n <= p.shown) return;
    p.shown = n;
    setProgress({ connected, added, alert });
    if (refreshAt.current !== null && Date.now() > refreshAt.current) void requestCode();
  }, [requestCode]);

  useFocusEffect(
    useCallback(() => {
      void poll();
      void requestCode();
      const timer = setInterval(() => void poll(), WIZARD_POLL_MS);
      return () => clearInterval(timer);
    }, [poll, requestCode]),
  );

  /** Counts the added computer as known and starts over for the next one. */
  const addAnother = useCallback(() => {
    // A poll sent before this still counts the added computer as new.
    polls.current.shown = polls.current.sent;
    setProgress((p) => {
      if (!p?.added) return p;
      known.current?.add(p.added.id);
      return { connected: [...p.connected, p.added], added: null, alert: false };
    });
    void requestCode();
  }, [requestCode]);

  return { progress, code, codeTried, addAnother };
}
