// Starting a coding session on one of the user's computers: computer, folder and prompt, then the wait
// for the computer's link.
import { useLocalSearchParams } from 'expo-router';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { ScrollView, StyleSheet, Text, View } from 'react-native';

import { openSessionLink } from '@/alerts';
import { machines, remotePrompts, type PromptMachine } from '@/backend';
import { sameUser, userScope } from '@/session/userScope';
import { Button, Field, Notice, Row, Section, errorText, pageWidth, useColors } from '@/ui';
import { folderLabels } from './folderLabels';
import { Picker } from './Picker';
import { lastMachine, recentFolders, rememberFolder } from './remembered';
import { usePromptWait } from './usePromptWait';
import { NO_PROMPT_COMPUTER, isWaiting, sentStatus, type Sent } from './waiting';

const PROMPT_MAX = 20_000;

/** The remembered folder the computer still allows, else its first folder, else none. */
function startFolder(machine: PromptMachine): string | null {
  const allowed = machine.remote_folders ?? [];
  return recentFolders(machine.id).find((f) => allowed.includes(f)) ?? allowed[0] ?? null;
}

export function NewSessionScreen() {
  const c = useColors();
  const { machine: param } = useLocalSearchParams<{ machine?: string }>();
  const [computers, setComputers] = useState<PromptMachine[] | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [folder, setFolder] = useState<string | null>(null);
  const [prompt, setPrompt] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSentRecord] = useState<Sent | null>(null);
  const [recentTick, setRecentTick] = useState(0);

  const select = useCallback((m: PromptMachine | undefined) => {
    setSelectedId(m?.id ?? null);
    setFolder(m ? startFolder(m) : null);
  }, []);

  useEffect(() => {
    void machines.listForPrompts().then(({ data, error: message }) => {
      if (message !== null) return setError(errorText("Couldn't load your computers", message));
      setComputers(data);
      const remembered = lastMachine();
      select(data.find((m) => m.id === param) ?? data.find((m) => m.id === remembered) ?? data[0]);
    });
    // Loaded once, when the screen opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const setSent = useCallback((next: Sent) => setSentRecord((prev) => (prev?.id === next.id ? next : prev)), []);
  usePromptWait(sent, setSent);

  const machine = computers?.find((m) => m.id === selectedId) ?? null;
  const folders = useMemo(() => machine?.remote_folders ?? [], [machine]);
  const labels = useMemo(() => folderLabels(folders), [folders]);
  const recent = useMemo(
    () => (machine ? recentFolders(machine.id).filter((f) => folders.includes(f)) : []),
    // recentTick: worked out again after each send.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [machine, folders, recentTick],
  );
  const waiting = isWaiting(sent);
  const canSend = machine !== null && folder !== null && prompt.trim() !== '' && !waiting;

  const send = async () => {
    if (!machine || !folder || prompt.trim() === '') return;
    const typed = prompt;
    setSending(true);
    setError(null);
    const begun = userScope();
    const { data: id, error: message } = await remotePrompts.send(machine.id, folder, typed.trim());
    // Its user signed out meanwhile: nothing of theirs is remembered for the next one.
    if (!sameUser(begun)) return;
    setSending(false);
    if (message !== null) return setError(errorText("Couldn't send the prompt", message));
    rememberFolder(machine.id, folder);
    setRecentTick((t) => t + 1);
    setSentRecord({ id, name: machine.name, link: null, error: null, waited: 0 });
    // What the user typed while it was sent is theirs, not the sent prompt.
    setPrompt((now) => (now === typed ? '' : now));
  };

  if (computers !== null && computers.length === 0) {
    return (
      <ScrollView style={{ backgroundColor: c.background }} contentContainerStyle={styles.scroll}>
        <View style={[pageWidth, styles.column]}>
          <Notice>{NO_PROMPT_COMPUTER}</Notice>
        </View>
      </ScrollView>
    );
  }

  const status = sent ? sentStatus(sent) : null;
  return (
    <ScrollView
      style={{ backgroundColor: c.background }}
      contentContainerStyle={styles.scroll}
      keyboardShouldPersistTaps="handled"
    >
      <View style={[pageWidth, styles.column]}>
        {computers && computers.length > 1 ? (
          <Picker
            title="Computer"
            options={computers.map((m) => ({ key: m.id, title: m.name }))}
            selected={selectedId}
            searchPlaceholder="Search computers"
            onSelect={(key) => select(computers.find((m) => m.id === key))}
          />
        ) : null}
        {machine && folders.length === 0 ? (
          <Section title={`Folder on ${machine.name}`}>
            <Row title="No folders yet" detail="quorvex config add remote-folder PATH, on the computer" last />
          </Section>
        ) : null}
        {machine && folders.length > 0 ? (
          <Picker
            title={computers && computers.length > 1 ? 'Folder' : `Folder on ${machine.name}`}
            options={folders.map((f) => ({ key: f, title: labels.get(f) ?? f, detail: f }))}
            selected={folder}
            recent={recent}
            allTitle="All folders"
            searchPlaceholder="Search folders"
            onSelect={setFolder}
          />
        ) : null}
        {machine ? (
          <>
            <Field
              label="Prompt"
              value={prompt}
              onChangeText={setPrompt}
              multiline
              maxLength={PROMPT_MAX}
              placeholder="What should Claude do?"
              style={styles.prompt}
            />
            <Button title="Start session" disabled={!canSend} loading={sending} onPress={() => void send()} />
            <Text style={[styles.hint, { color: c.secondary }]}>
              {`Claude Code starts in that folder on ${machine.name}, with its own permission settings, and Remote Control on.`}
            </Text>
          </>
        ) : null}
        {status ? <Notice tone={status.tone}>{status.text}</Notice> : null}
        {status?.link ? (
          <Button
            title="Open session"
            variant="plain"
            onPress={() => void openSessionLink(status.link!).catch(() => undefined)}
          />
        ) : null}
        {error ? <Notice tone="error">{error}</Notice> : null}
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  scroll: { padding: 16 },
  column: { gap: 16 },
  prompt: { minHeight: 140, textAlignVertical: 'top' },
  hint: { fontSize: 13, lineHeight: 18 },
});
