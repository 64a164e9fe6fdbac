// The setup wizard's polling: each focus polls at once, asks for a pairing code and polls every 4 s;
// the first successful poll fixes the known computers; the code is renewed 10 minutes before it expires.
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

  const requestCode = useCallback(async () => {
    const { data } = await pairing.newCode();
    if (data) {
      setCode(data);
      refreshAt.current = refreshTimeOf(data.expires_at);
    }
    setCodeTried(true);
  }, []);

  const poll = useCallback(async () => {
    const { data: rows, error } = await machines.listConnected();
    if (error !== null) {
      setProgress((p) => p ?? EMPTY_PROGRESS);
      return;
    }
    if (!known.current) known.current = new Set(rows.map((r) => r.id));
    const { connected, added } = splitComputers(rows, known.current);
    const alert = added ? await events.hasFirstAlert(added.id) : false;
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
    setProgress((p) => {
      if (!p?.added) return p;
      known.current?.add(p.added.id);
      return { connected: [...p.connected, p.added], added: null, alert: false };
    });
    void requestCode();
  }, [requestCode]);

  return { progress, code, codeTried, addAnother };
}
