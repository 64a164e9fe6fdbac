// One connected computer: rename it, start a session on it, or remove it from the account.
import { useLocalSearchParams, useRouter } from 'expo-router';
import { useEffect, useState } from 'react';
import { ScrollView, StyleSheet, View } from 'react-native';

import { machineDetail } from '@/alerts';
import { machines, type Machine } from '@/backend';
import { confirm } from '@/host';
import { useUnderWay } from '@/saves';
import { Button, Field, Notice, Row, Section, errorText, pageWidth, useColors, useInFront } from '@/ui';

export function ComputerScreen() {
  const c = useColors();
  const router = useRouter();
  const { id: param } = useLocalSearchParams<{ id: string }>();
  const id = String(param ?? '');
  const [machine, setMachine] = useState<Machine | null>(null);
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inFront = useInFront();
  const underWay = useUnderWay();
  const removing = underWay.has('remove');

  useEffect(() => {
    void machines.get(id).then(({ data, error: message }) => {
      if (message !== null) return setError(errorText("Couldn't load this computer", message));
      setMachine(data);
      setName(data?.name ?? '');
    });
  }, [id]);

  const trimmed = name.trim();
  const canRename = machine !== null && trimmed !== '' && trimmed !== machine.name;

  const rename = async () => {
    if (!canRename || busy) return;
    setBusy(true);
    setError(null);
    const message = await machines.rename(id, trimmed);
    setBusy(false);
    if (message !== null) return setError(errorText("Couldn't rename this computer", message));
    // Shown at once, also where there is nothing to go back to (the screen was opened at its address).
    setMachine((m) => (m ? { ...m, name: trimmed } : m));
    if (inFront() && router.canGoBack()) router.back();
  };

  const remove = () => {
    if (!machine || removing) return;
    confirm(
      `Remove “${machine.name}”?`,
      'It stops sending alerts, and its alerts are deleted. Run `quorvex login` on it to connect it again.',
      'Remove',
      () =>
        underWay.run('remove', async () => {
          setError(null);
          const message = await machines.remove(id);
          if (message !== null) return setError(errorText(`Couldn't remove ${machine.name}`, message));
          setMachine(null);
          if (!inFront()) return;
          if (router.canGoBack()) router.back();
          else router.replace('/');
        }),
    );
  };

  const takesPrompts = machine !== null && machine.remote_folders !== null && !machine.revoked_at;
  return (
    <ScrollView style={{ backgroundColor: c.background }} contentContainerStyle={styles.scroll}>
      <View style={[pageWidth, styles.column]}>
        {machine ? (
          <>
            <Section>
              <Row title={machine.name} detail={machineDetail(machine)} last />
            </Section>
            <Field
              label="Name in your alerts"
              value={name}
              onChangeText={setName}
              autoCorrect={false}
              maxLength={64}
              returnKeyType="done"
              onSubmitEditing={() => void rename()}
            />
            <Button title="Save name" disabled={!canRename} loading={busy} onPress={() => void rename()} />
            {takesPrompts ? (
              <Button
                title="Start a session on it"
                variant="plain"
                onPress={() => router.push({ pathname: '/new-session', params: { machine: machine.id } })}
              />
            ) : null}
            <Button title="Remove this computer" variant="destructive" loading={removing} onPress={remove} />
          </>
        ) : null}
        {error ? <Notice tone="error">{error}</Notice> : null}
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  scroll: { padding: 16 },
  column: { gap: 16 },
});
