// Approving a waiting computer by the code its terminal shows.
import { useRouter } from 'expo-router';
import { useEffect, useRef, useState } from 'react';
import { ScrollView, StyleSheet, Text, View } from 'react-native';

import { pairing, type DeviceCodeInfo } from '@/backend';
import { Button, Field, Notice, pageWidth, useColors } from '@/ui';
import { NO_WAITING_COMPUTER, TOO_MANY_ATTEMPTS, approveErrorText, deviceLine, deviceTitle } from './approveWording';
import { formatUserCode, isCompleteCode } from './pairing';

type Lookup = { code: string; info: DeviceCodeInfo | 'none' };

export function ApproveScreen() {
  const c = useColors();
  const router = useRouter();
  const [code, setCode] = useState('');
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [connected, setConnected] = useState<string | null>(null);
  const [lookup, setLookup] = useState<Lookup | null>(null);
  // Counts the code's changes: an answer is used only when none came after its call, so a code typed
  // away and back again does not take the older call's answer.
  const changes = useRef(0);

  useEffect(() => {
    const call = ++changes.current;
    if (!isCompleteCode(code)) return;
    void pairing.codeInfo(code).then(({ data, error: message }) => {
      if (changes.current !== call) return;
      if (message !== null) {
        if (message === 'too_many_attempts') setError(TOO_MANY_ATTEMPTS);
        return;
      }
      setLookup({ code, info: data ?? 'none' });
    });
  }, [code]);

  const shown = lookup && isCompleteCode(code) && lookup.code === code ? lookup.info : null;

  const approve = async () => {
    setBusy(true);
    setError(null);
    const trimmed = name.trim();
    const { data, error: message } = await pairing.approve(code, trimmed === '' ? null : trimmed);
    setBusy(false);
    if (message !== null) setError(approveErrorText(message));
    else setConnected(data ?? 'Your computer');
  };

  if (connected !== null) {
    return (
      <ScrollView style={{ backgroundColor: c.background }} contentContainerStyle={styles.scroll}>
        <View style={[pageWidth, styles.column]}>
          <Text style={[styles.done, { color: c.text }]}>{`✅ ${connected} is connected`}</Text>
          <Text style={[styles.text, { color: c.secondary }]}>
            `quorvex login` on that computer finishes in a few seconds. Its alerts will show up here.
          </Text>
          <Button title="Done" onPress={() => router.back()} />
        </View>
      </ScrollView>
    );
  }

  return (
    <ScrollView
      style={{ backgroundColor: c.background }}
      contentContainerStyle={styles.scroll}
      keyboardShouldPersistTaps="handled"
    >
      <View style={[pageWidth, styles.column]}>
        <Text style={[styles.text, { color: c.secondary }]}>
          Enter the code your computer shows. To get one, run the install command on it, or `quorvex login` if it’s
          already installed.
        </Text>
        <Field
          label="Code"
          value={code}
          onChangeText={(text) => setCode(formatUserCode(text.slice(0, 9)))}
          placeholder="ABCD-1234"
          autoCorrect={false}
          autoCapitalize="characters"
          autoFocus
          style={styles.code}
        />
        {shown === 'none' ? <Notice tone="error">{NO_WAITING_COMPUTER}</Notice> : null}
        {shown && shown !== 'none' ? (
          <View style={[styles.box, { borderColor: c.border }]}>
            <Text style={[styles.boxTitle, { color: c.text }]}>{deviceTitle(shown)}</Text>
            <Text style={[styles.text, { color: c.secondary }]}>{deviceLine(shown)}</Text>
          </View>
        ) : null}
        <Field
          label="Computer name (optional)"
          value={name}
          onChangeText={setName}
          placeholder="Uses the computer's hostname"
          maxLength={64}
          autoCorrect={false}
          returnKeyType="done"
          onSubmitEditing={() => {
            if (isCompleteCode(code) && !busy) void approve();
          }}
        />
        <Button
          title="Approve"
          disabled={!isCompleteCode(code) || shown === 'none'}
          loading={busy}
          onPress={() => void approve()}
        />
        {error ? <Notice tone="error">{error}</Notice> : null}
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  scroll: { padding: 20 },
  column: { gap: 16 },
  text: { fontSize: 15, lineHeight: 21 },
  code: { fontSize: 24, letterSpacing: 4, textAlign: 'center', fontVariant: ['tabular-nums'] },
  box: { borderWidth: 1, borderRadius: 12, padding: 14, gap: 4 },
  boxTitle: { fontSize: 16, fontWeight: '600' },
  done: { fontSize: 22, fontWeight: '700' },
});
