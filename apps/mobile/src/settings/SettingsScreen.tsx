// The settings and account screen: account, alert preferences, computers, this computer, phones,
// sign-ins, appearance, sign-out, account deletion and the web site's links.
import { useRouter } from 'expo-router';
import { useState } from 'react';
import { Pressable, ScrollView, StyleSheet, Text, View } from 'react-native';

import { machineDetail } from '@/alerts';
import { account, channels, rules } from '@/backend';
import { siteUrl } from '@/config';
import { confirm, openLink } from '@/host';
import { useUnderWay } from '@/saves';
import {
  endOtherSignIns,
  endSignIn,
  signInDetail,
  signInOrigin,
  signInTitle,
  useSession,
  type SignIn,
} from '@/session';
import {
  Button,
  Notice,
  Row,
  Section,
  a11y,
  deviceWord,
  errorText,
  getAppearance,
  groupItem,
  pageWidth,
  setAppearance,
  useColors,
  type Appearance,
} from '@/ui';
import { ComputerAccessSection } from './ComputerAccessSection';
import { OptionRow } from './OptionRow';
import {
  APPEARANCE_CHOICES,
  DELETE_QUESTION,
  SIGN_OUT_QUESTION,
  type Confirmation,
  finishedDetail,
  finishedOn,
  footerLinks,
  removePhoneQuestion,
  signOutDeviceQuestion,
  signOutOthersQuestion,
  withFinished,
} from './settingsWording';
import { useSettingsData } from './useSettingsData';

const ask = (q: Confirmation, action: () => void) => confirm(q.title, q.message, q.confirm, action);
const SIGNING_OUT = 'Signing out…';
const SIGN_IN_GONE = 'sign_in_not_found';
const APPEARANCE_KEYS = APPEARANCE_CHOICES.map((choice) => choice.value);

export function SettingsScreen() {
  const c = useColors();
  const router = useRouter();
  const { session, signOut, deleteAccount } = useSession();
  const email = session?.user?.email || null;
  const data = useSettingsData();
  const { computers, phones, signIns, error, alertTypes, emailAlerts } = data;
  const underWay = useUnderWay();
  const [signingOut, setSigningOut] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [appearance, setChoice] = useState<Appearance>(getAppearance);

  const toggleFinished = async (on: boolean) => {
    error.acting();
    const outcome = await alertTypes.save(withFinished(alertTypes.value ?? [], on), (types) =>
      rules.saveAlertTypes(session?.user?.id ?? '', types),
    );
    if (outcome.error !== undefined)
      error.writeFailed(errorText(`Couldn't turn finished alerts ${on ? 'on' : 'off'}`, outcome.error));
  };

  const toggleEmail = async (on: boolean) => {
    error.acting();
    const outcome = await emailAlerts.save(on, account.setEmailAlerts);
    if (outcome.error !== undefined)
      error.writeFailed(errorText(`Couldn't turn email alerts ${on ? 'on' : 'off'}`, outcome.error));
  };

  // Each confirmed action runs once at a time: its row says so meanwhile and takes no press.
  const act = (key: string, call: () => Promise<string | null>, failure: string, done: () => void) =>
    underWay.run(key, async () => {
      error.acting();
      const message = await call();
      if (message !== null) error.writeFailed(errorText(failure, message));
      else done();
    });

  const askRemovePhone = (phone: { id: string; name: string }) =>
    ask(removePhoneQuestion(phone.name), () =>
      act(
        `phone:${phone.id}`,
        () => channels.removePhone(phone.id),
        `Couldn't remove ${phone.name}`,
        () => data.removePhone(phone.id),
      ),
    );

  const askSignOutDevice = (s: SignIn) => {
    const title = signInTitle(s);
    ask(signOutDeviceQuestion(title, signInOrigin(s)), () =>
      act(
        `sign-in:${s.id}`,
        // A sign-in the backend no longer knows has ended: what the user asked for is done.
        () => endSignIn(s.id).then((message) => (message === SIGN_IN_GONE ? null : message)),
        `Couldn't sign out ${title}`,
        () => {
          data.removeSignIns((shown) => shown.id === s.id);
          data.reloadDevices();
        },
      ),
    );
  };

  const askSignOutOthers = () =>
    ask(signOutOthersQuestion(email), () =>
      act('others', endOtherSignIns, "Couldn't sign out the other devices", () => {
        data.removeSignIns((shown) => !shown.current);
        data.reloadDevices();
      }),
    );

  const askSignOut = () =>
    ask(SIGN_OUT_QUESTION, () => {
      setSigningOut(true);
      void signOut();
    });

  const askDelete = () =>
    ask(DELETE_QUESTION, async () => {
      error.acting();
      setDeleting(true);
      const message = await deleteAccount();
      if (message !== null) {
        setDeleting(false);
        error.writeFailed(errorText("Couldn't delete your account", message));
      }
    });

  const choose = (choice: Appearance) => {
    setChoice(choice);
    setAppearance(choice);
  };

  const takesPrompts = computers?.some((m) => m.remote_folders !== null && !m.revoked_at) ?? false;
  const links = footerLinks(siteUrl);
  const now = new Date();
  return (
    <ScrollView style={{ backgroundColor: c.background }} contentContainerStyle={styles.scroll}>
      <View style={[pageWidth, styles.column]}>
        <Section title="Account">
          <Row title={email ?? 'Signed in'} detail="Signed in" />
          <Row title={`This ${deviceWord}`} detail="Notifications here come from quorvex" last />
        </Section>

        <Section title="Alerts">
          <OptionRow
            label="When a session finishes"
            detail={finishedDetail(alertTypes.value)}
            value={finishedOn(alertTypes.value)}
            disabled={alertTypes.value === null}
            onChange={(on) => void toggleFinished(on)}
            accessibilityLabel="Alerts when a session finishes"
          />
        </Section>

        <Section title="Email alerts">
          <OptionRow
            label="Also email me"
            detail={email ?? 'Your account email'}
            detailOneLine
            value={emailAlerts.value === true}
            disabled={emailAlerts.value === null}
            onChange={(on) => void toggleEmail(on)}
            accessibilityLabel="Email alerts"
          />
        </Section>

        <Section title="Computers">
          {computers === null ? (
            <Row title="Loading…" last />
          ) : (
            <>
              {computers.map((m) => (
                <Row
                  key={m.id}
                  title={m.name}
                  detail={machineDetail(m, now)}
                  accessibilityHint="Rename or remove this computer"
                  onPress={() => router.push(`/computer/${m.id}`)}
                />
              ))}
              {takesPrompts ? (
                <Row
                  title="Start a session"
                  detail="Send a prompt to Claude Code on a computer"
                  accent
                  onPress={() => router.push('/new-session')}
                />
              ) : null}
              <Row
                title={computers.length ? 'Add another computer' : 'Add your first computer'}
                detail="Run one command on it, then approve it"
                accent
                last
                onPress={() => router.push('/setup')}
              />
            </>
          )}
        </Section>

        <ComputerAccessSection />

        <Section title="Phones">
          {(phones ?? []).map((p) => {
            const removing = underWay.has(`phone:${p.id}`);
            return (
              <Row
                key={p.id}
                title={p.name}
                detail={removing ? 'Removing…' : 'Gets your alerts'}
                accessibilityHint="Remove this phone"
                onPress={() => askRemovePhone(p)}
                busy={removing}
              />
            );
          })}
          <Row title="Add a phone" detail={`Install Quorvex on it and sign in as ${email ?? 'you'}`} last />
        </Section>

        {signIns && signIns.length > 0 ? (
          <Section title="Where you’re signed in">
            {signIns.map((s, i) => {
              const leaving = !s.current && (underWay.has(`sign-in:${s.id}`) || underWay.has('others'));
              return (
                <Row
                  key={s.id}
                  title={signInTitle(s)}
                  detail={leaving ? SIGNING_OUT : signInDetail(s, now)}
                  accessibilityHint={s.current ? undefined : 'Sign this device out'}
                  onPress={s.current ? undefined : () => askSignOutDevice(s)}
                  busy={leaving}
                  last={signIns.length < 2 && i === signIns.length - 1}
                />
              );
            })}
            {signIns.length >= 2 ? (
              <Row
                title="Sign out everywhere else"
                detail={underWay.has('others') ? SIGNING_OUT : undefined}
                accent
                last
                onPress={askSignOutOthers}
                busy={underWay.has('others')}
              />
            ) : null}
          </Section>
        ) : null}

        {error.text ? <Notice tone="error">{error.text}</Notice> : null}

        <Section title="Appearance">
          <View {...a11y({ role: 'radiogroup', label: 'Appearance' })}>
            {APPEARANCE_CHOICES.map((choice, i) => (
              <Pressable
                key={choice.value}
                {...a11y({ role: 'radio', state: { checked: appearance === choice.value } })}
                {...groupItem('radio', APPEARANCE_KEYS, choice.value, appearance, choose)}
                onPress={() => choose(choice.value)}
                style={({ pressed }) => [
                  styles.choice,
                  i < APPEARANCE_CHOICES.length - 1 && { borderBottomWidth: 1, borderBottomColor: c.border },
                  pressed && { backgroundColor: c.border },
                ]}
              >
                <Text style={[styles.choiceLabel, { color: c.text }]}>{choice.label}</Text>
                {appearance === choice.value ? <View style={[styles.dot, { backgroundColor: c.tint }]} /> : null}
              </Pressable>
            ))}
          </View>
        </Section>

        <Button title="Sign out" variant="destructive" loading={signingOut} onPress={askSignOut} />
        <Button title="Delete account" variant="plain" loading={deleting} onPress={askDelete} />

        <Text style={[styles.footer, { color: c.secondary }]}>
          Quorvex ·{' '}
          <Text
            accessibilityRole="link"
            style={{ color: c.tint }}
            onPress={() => void openLink(links.privacy).catch(() => undefined)}
          >
            Privacy
          </Text>{' '}
          ·{' '}
          <Text
            accessibilityRole="link"
            style={{ color: c.tint }}
            onPress={() => void openLink(links.support).catch(() => undefined)}
          >
            Support
          </Text>
        </Text>
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  scroll: { padding: 16 },
  column: { gap: 22 },
  choice: { flexDirection: 'row', alignItems: 'center', paddingHorizontal: 16, paddingVertical: 13 },
  choiceLabel: { flex: 1, fontSize: 16 },
  dot: { width: 10, height: 10, borderRadius: 5 },
  footer: { fontSize: 13, textAlign: 'center' },
});
