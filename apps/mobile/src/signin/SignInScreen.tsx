import { Image, ScrollView, StyleSheet, Text, View } from 'react-native';
import { useSafeAreaInsets } from 'react-native-safe-area-context';

import { useSessionNotice } from '@/session';
import { Button, Field, Notice, pageWidth, useColors } from '@/ui';

import { CODE_MAX_LENGTH, PASSWORD_MAX_LENGTH, resendTitle } from './rules';
import { useSignIn } from './useSignIn';

const icon = require('../../assets/ios-light.png');

const TAGLINE =
  'Get a ping when a Claude Code, Codex, Gemini CLI, opencode or Cursor session on your computer finishes, needs you, or fails.';

export function SignInScreen() {
  const c = useColors();
  const insets = useSafeAreaInsets();
  const s = useSignIn();
  const notice = useSessionNotice();

  return (
    <ScrollView
      style={{ backgroundColor: c.background }}
      contentContainerStyle={[styles.scroll, { paddingTop: insets.top + 64, paddingBottom: insets.bottom + 24 }]}
      keyboardShouldPersistTaps="handled"
    >
      <View style={[pageWidth, styles.column]}>
        <View style={styles.hero}>
          <Image source={icon} style={[styles.icon, { borderColor: c.border }]} accessibilityIgnoresInvertColors />
          <Text style={[styles.title, { color: c.text }]}>Quorvex</Text>
          <Text style={[styles.tagline, { color: c.secondary }]}>{TAGLINE}</Text>
        </View>

        {notice ? <Notice>{notice}</Notice> : null}

        {s.step === 'email' ? (
          <View style={styles.form}>
            <Field
              key="email"
              label="Email"
              value={s.addressText}
              onChangeText={s.setAddressText}
              placeholder="you@example.com"
              autoCapitalize="none"
              autoCorrect={false}
              keyboardType="email-address"
              autoComplete="email"
              returnKeyType="send"
              // The code goes to the address as it was when pressed.
              editable={!s.busy}
              autoFocus
              onSubmitEditing={() => {
                if (s.addressValid && !s.busy) void s.sendCode();
              }}
            />
            <Button title="Email me a code" onPress={s.sendCode} disabled={!s.addressValid} loading={s.busy} />
          </View>
        ) : (
          <View style={styles.form}>
            <Text style={[styles.sentTo, { color: c.secondary }]}>
              {s.review ? 'Enter the review password for ' : 'We sent a code to '}
              <Text style={{ color: c.text, fontWeight: '600' }}>{s.address}</Text>.
            </Text>
            <Field
              key={s.review ? 'password' : 'code'}
              label={s.review ? 'Password' : 'Code'}
              value={s.codeText}
              onChangeText={s.setCodeText}
              autoCapitalize="none"
              returnKeyType="done"
              autoFocus
              onSubmitEditing={() => {
                if (s.canSignIn && !s.busy) void s.signIn();
              }}
              {...(s.review
                ? {
                    secureTextEntry: true,
                    keyboardType: 'default',
                    autoComplete: 'current-password',
                    maxLength: PASSWORD_MAX_LENGTH,
                  }
                : {
                    placeholder: '123456',
                    keyboardType: 'number-pad',
                    autoComplete: 'one-time-code',
                    maxLength: CODE_MAX_LENGTH,
                    style: styles.code,
                  })}
            />
            <Button title="Sign in" onPress={s.signIn} disabled={!s.canSignIn} loading={s.busy} />
            {s.review ? null : (
              <Button
                title={resendTitle(s.countdown)}
                onPress={s.sendCode}
                disabled={s.countdown > 0 || s.busy}
                variant="plain"
              />
            )}
            <Button title="Use a different email" onPress={s.backToEmail} disabled={s.busy} variant="plain" />
          </View>
        )}

        {s.error ? <Notice tone="error">{s.error}</Notice> : null}
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  scroll: { flexGrow: 1, paddingHorizontal: 24 },
  column: { gap: 28 },
  hero: { alignItems: 'center', gap: 10 },
  // The edge keeps the icon's dark tile apart from a dark page.
  icon: { width: 76, height: 76, borderRadius: 18, borderWidth: 1 },
  title: { fontSize: 32, fontWeight: '700' },
  tagline: { fontSize: 16, lineHeight: 22, textAlign: 'center' },
  form: { gap: 14 },
  sentTo: { fontSize: 15, lineHeight: 21 },
  code: { fontSize: 24, letterSpacing: 6, textAlign: 'center', fontVariant: ['tabular-nums'] },
});
