// The settings screen's data: five loads started together each time the screen gains the focus, and
// one error text that every failure replaces and only a successful computers load clears.
import { useFocusEffect } from 'expo-router';
import { useCallback, useState } from 'react';

import { account, channels, machines, rules, type Machine, type Phone } from '@/backend';
import { loadSignIns, type SignIn } from '@/session';
import { errorText } from '@/ui';
import { EMAIL_ALERTS_PREFIX } from './settingsWording';

export function useSettingsData() {
  const [computers, setComputers] = useState<Machine[] | null>(null);
  const [phones, setPhones] = useState<Phone[] | null>(null);
  const [signIns, setSignIns] = useState<SignIn[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [emailAlerts, setEmailAlerts] = useState<boolean | null>(null);
  const [alertTypes, setAlertTypes] = useState<string[] | null>(null);

  const loadPhonesNow = useCallback(async () => {
    const { data, error: message } = await channels.listPhones();
    if (message !== null) setError(errorText("Couldn't load phones", message));
    else setPhones(data);
  }, []);

  const loadSignInsNow = useCallback(async () => {
    setSignIns((await loadSignIns()).data);
  }, []);

  const loadAll = useCallback(() => {
    void loadPhonesNow();
    void loadSignInsNow();
    void machines.list().then(({ data, error: message }) => {
      if (message !== null) setError(errorText("Couldn't load computers", message));
      else {
        setError(null);
        setComputers(data);
      }
    });
    void account.loadEmailAlerts().then(({ data, error: message }) => {
      if (message !== null) setError(errorText(EMAIL_ALERTS_PREFIX, message));
      else setEmailAlerts(data);
    });
    void rules.loadAlertTypes().then(({ data, error: message }) => {
      if (message !== null) setError(errorText("Couldn't load your alert settings", message));
      else setAlertTypes(data);
    });
  }, [loadPhonesNow, loadSignInsNow]);

  useFocusEffect(loadAll);

  return {
    computers,
    phones,
    setPhones,
    signIns,
    error,
    setError,
    emailAlerts,
    setEmailAlerts,
    alertTypes,
    setAlertTypes,
    reloadDevices: () => {
      void loadSignInsNow();
      void loadPhonesNow();
    },
  };
}
