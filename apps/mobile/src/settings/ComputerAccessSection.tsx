// "Control of this computer": what sessions started from the phone may do here, read from and changed in
// the companion program's configuration through the host. Only in the desktop host.
import { useFocusEffect } from 'expo-router';
import { useCallback, useState } from 'react';
import { StyleSheet, Text, View } from 'react-native';

import {
  askNative,
  computerAccess,
  inDesktopApp,
  openPrivacySettings,
  setRemotePrompts,
  setRunAsAdmin,
  type ComputerAccess,
  type RemotePromptsAction,
} from '@/host';
import { newestAnswer, useScreenError } from '@/saves';
import { Notice, Row, Section, useColors } from '@/ui';
import {
  ADMIN_WARNING,
  POLL_MS,
  adminDetail,
  folderTitle,
  introText,
  noticeFromAnswer,
  permissionDetail,
  remoteFolders,
  remotePromptsDetail,
  removeFolderMessage,
} from './access';
import { OptionRow } from './OptionRow';

const failureText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

export function ComputerAccessSection() {
  return inDesktopApp ? <AccessBody /> : null;
}

function AccessBody() {
  const c = useColors();
  const [accessRecord, setAccessRecord] = useState<ComputerAccess | null>(null);
  // A refresh's failure, or the record's own error, goes with the next refresh; a change's stays until the
  // user acts again.
  const error = useScreenError();
  const errorMessage = error.text;
  const [busy, setBusy] = useState(false);
  const [noticeMessage, setNoticeMessage] = useState<string | null>(null);
  // Refreshes overlap; an answer older than the one shown, or read before a change ended, is dropped.
  const [answers] = useState(newestAnswer);

  const { loadFailed, loaded } = error;
  const refreshAccess = useCallback(
    async (request = false) => {
      const mine = answers.begin();
      try {
        const record = await computerAccess(request);
        if (!answers.take(mine)) return;
        setAccessRecord(record);
        if (typeof record?.error === 'string') loadFailed(record.error);
        else loaded();
      } catch (failure) {
        loadFailed(failureText(failure));
      }
    },
    [answers, loadFailed, loaded],
  );

  useFocusEffect(
    useCallback(() => {
      void refreshAccess();
      const timer = setInterval(() => void refreshAccess(false), POLL_MS);
      return () => clearInterval(timer);
    }, [refreshAccess]),
  );

  /** Runs a change, then reads the record back; what was read before the change ended is old. */
  const change = async (call: () => Promise<void>) => {
    error.acting();
    setBusy(true);
    try {
      await call();
    } catch (failure) {
      error.writeFailed(failureText(failure));
    }
    answers.outdate();
    await refreshAccess(false);
    setBusy(false);
  };

  const changeRemotePrompts = (action: RemotePromptsAction, folder?: string) =>
    change(async () => {
      const answer = await setRemotePrompts(action, folder ?? null);
      setNoticeMessage(noticeFromAnswer(answer) || null);
    });

  const confirmRemoveFolder = async (folder: string) => {
    const confirmed = await askNative('Remove this folder?', removeFolderMessage(folder), 'Remove').catch(() => false);
    if (confirmed) await changeRemotePrompts('remove', folder);
  };

  const openPermission = async (pane: 'accessibility' | 'screen_recording') => {
    error.acting();
    await refreshAccess(true);
    try {
      await openPrivacySettings(pane);
    } catch (failure) {
      error.writeFailed(failureText(failure));
    }
  };

  const changeRunAsAdmin = async (on: boolean) => {
    if (on && !(await askNative('Run as administrator?', ADMIN_WARNING, 'Continue').catch(() => false))) return;
    await change(async () => {
      await setRunAsAdmin(on);
    });
  };

  const platform = accessRecord?.platform;
  const promptsOn = accessRecord?.remote_prompts === true;
  const folders = remoteFolders(accessRecord);
  const platformRows = platform === 'darwin' || platform === 'windows';
  return (
    <Section title="Control of this computer">
      <View style={styles.intro}>
        <Text style={[styles.introText, { color: c.secondary }]}>{introText(accessRecord)}</Text>
      </View>
      <OptionRow
        label="Start sessions from your phone"
        detail={remotePromptsDetail(accessRecord)}
        value={promptsOn}
        disabled={busy || !accessRecord}
        onChange={(on) => void changeRemotePrompts(on ? 'on' : 'off')}
        last={!promptsOn && !platformRows && !noticeMessage && !errorMessage}
      />
      {promptsOn
        ? folders.map((folder, i) => (
            <Row
              key={`${i}:${folder}`}
              title={folderTitle(folder)}
              detail={folder}
              accessibilityHint="Remove this folder"
              onPress={() => void confirmRemoveFolder(folder)}
            />
          ))
        : null}
      {promptsOn ? (
        <Row
          title="Add a folder…"
          accent
          detail={folders.length ? undefined : 'Sessions start only in folders you add here'}
          onPress={() => void changeRemotePrompts('add')}
          busy={busy}
          last={!platformRows && !noticeMessage && !errorMessage}
        />
      ) : null}
      {noticeMessage ? (
        <View style={styles.notice}>
          <Notice>{noticeMessage}</Notice>
        </View>
      ) : null}
      {platform === 'darwin' ? (
        <>
          <Row
            title="Accessibility (mouse and keyboard)"
            detail={permissionDetail(accessRecord?.accessibility)}
            onPress={accessRecord?.accessibility === false ? () => void openPermission('accessibility') : undefined}
          />
          <Row
            title="Screen Recording (seeing the screen)"
            detail={permissionDetail(accessRecord?.screen_recording)}
            onPress={
              accessRecord?.screen_recording === false ? () => void openPermission('screen_recording') : undefined
            }
            last={!errorMessage}
          />
        </>
      ) : null}
      {platform === 'windows' ? (
        <OptionRow
          label="Run as administrator"
          detail={adminDetail(accessRecord)}
          value={accessRecord?.run_as_admin === true}
          disabled={busy || accessRecord?.can_run_as_admin === false}
          onChange={(on) => void changeRunAsAdmin(on)}
          last={!errorMessage}
        />
      ) : null}
      {errorMessage ? (
        <View style={styles.notice}>
          <Notice tone="error">{errorMessage}</Notice>
        </View>
      ) : null}
    </Section>
  );
}

const styles = StyleSheet.create({
  intro: { paddingHorizontal: 16, paddingVertical: 12 },
  introText: { fontSize: 13 },
  notice: { padding: 8 },
});
