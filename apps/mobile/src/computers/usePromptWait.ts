// Polls a sent prompt's row until the computer writes its link or error, or 120 waited seconds pass.
// A `prompts` notice replaces the pending poll with one at once.
import { useEffect, useRef, useState } from 'react';

import { remotePrompts } from '@/backend';
import { isLiveUp, subscribeLive } from '@/live';
import { isWaiting, pollDelay, type Sent } from './waiting';

export function usePromptWait(sent: Sent | null, setSent: (next: Sent) => void) {
  const [tick, setTick] = useState(0);
  const noted = useRef(0);
  const waiting = isWaiting(sent);

  useEffect(() => {
    if (!waiting) return;
    return subscribeLive(['prompts'], () => setTick((t) => t + 1));
  }, [waiting]);

  useEffect(() => {
    if (!isWaiting(sent)) return;
    const delay = pollDelay(tick !== noted.current, isLiveUp());
    noted.current = tick;
    const setAt = Date.now();
    const timer = setTimeout(() => {
      void remotePrompts.readAnswer(sent.id).then((row) => {
        const waited = sent.waited + (Date.now() - setAt) / 1000;
        setSent({ id: sent.id, name: sent.name, link: row.link, error: row.error, waited });
      });
    }, delay);
    return () => clearTimeout(timer);
  }, [sent, tick, setSent]);
}
