// The settings screen's data: five loads started together each time the screen gains the focus, each
// shown only when no newer answer of it is; the two alert preferences, whose saves go one at a time; and
// the one error notice, whose load failures only a successful computers load clears.
import { useFocusEffect } from 'expo-router';
import { useCallback, useState } from 'react';

import { account, channels, machines, rules, type Machine, type Phone } from '@/backend';
import { newestAnswer, pendingWrites, useSavedValue, useScreenError } from '@/saves';
import { loadSignIns, onUserEnd, type SignIn } from '@/session';
import { errorText } from '@/ui';
import { EMAIL_ALERTS_PREFIX } from './settingsWording';

// The preferences this page is writing belong to the user who wrote them.
const alertTypeWrites = pendingWrites<string[]>();
const emailAlertWrites = pendingWrites<boolean>();
onUserEnd(() => {
  alertTypeWrites.reset();
  emailAlertWrites.reset();
});

/** A list the screen loads: only an answer newer than the one shown replaces it. */
function useLoadedList<T>() {
  const [list, setList] = useState<T[] | null>(null);
  const [answers] = useState(newestAnswer);
  const load = useCallback(
    async (read: () => Promise<{ data: T[] | null; error: string | null }>) => {
      const mine = answers.begin();
      const answer = await read();
      if (answer.error === null && answers.take(mine)) setList(answer.data);
      return answer;
    },
    [answers],
  );
  /** Takes `drop` out of the list shown, and out of the answers of loads begun before now. */
  const remove = useCallback(
    (drop: (entry: T) => boolean) => {
      answers.outdate();
      setList((shown) => shown?.filter((entry) => !drop(entry)) ?? null);
    },
    [answers],
  );
  return { list, load, remove };
}

export function useSettingsData() {
  const computers = useLoadedList<Machine>();
  const phones = useLoadedList<Phone>();
  const signIns = useLoadedList<SignIn>();
  // A switch's save may fail after the screen was left and opened again.
  const error = useScreenError('settings');
  const emailAlerts = useSavedValue(emailAlertWrites, 'email');
  const alertTypes = useSavedValue(alertTypeWrites, 'types');
  const { loadFailed, loaded } = error;

  const loadPhones = phones.load;
  const loadSignInList = signIns.load;
  const reloadDevices = useCallback(() => {
    void loadSignInList(async () => {
      const { data } = await loadSignIns();
      // A failed load hides the section without a word.
      return { data, error: null };
    });
    void loadPhones(channels.listPhones).then(({ error: message }) => {
      if (message !== null) loadFailed(errorText("Couldn't load phones", message));
    });
  }, [loadPhones, loadSignInList, loadFailed]);

  const loadComputers = computers.load;
  const loadEmailAlerts = emailAlerts.load;
  const loadAlertTypes = alertTypes.load;
  const loadAll = useCallback(() => {
    reloadDevices();
    void loadComputers(machines.list).then(({ error: message }) => {
      if (message !== null) loadFailed(errorText("Couldn't load computers", message));
      else loaded();
    });
    void loadEmailAlerts(account.loadEmailAlerts).then((message) => {
      if (message !== null) loadFailed(errorText(EMAIL_ALERTS_PREFIX, message));
    });
    void loadAlertTypes(rules.loadAlertTypes).then((message) => {
      if (message !== null) loadFailed(errorText("Couldn't load your alert settings", message));
    });
  }, [reloadDevices, loadComputers, loadEmailAlerts, loadAlertTypes, loadFailed, loaded]);

  useFocusEffect(loadAll);

  return {
    computers: computers.list,
    phones: phones.list,
    removePhone: (id: string) => phones.remove((p) => p.id === id),
    signIns: signIns.list,
    removeSignIns: (drop: (s: SignIn) => boolean) => signIns.remove(drop),
    error,
    emailAlerts,
    alertTypes,
    reloadDevices,
  };
}
