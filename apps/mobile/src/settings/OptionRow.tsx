// A row with a label, a detail and a switch on the right; shared by the settings screen's sections.
import { StyleSheet, Switch, Text, View } from 'react-native';

import { useColors, useScheme } from '@/ui';

export type OptionRowProps = {
  label: string;
  detail: string;
  value: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
  accessibilityLabel?: string;
  last?: boolean;
  /** The detail on one line (the e-mail row). */
  detailOneLine?: boolean;
};

export function OptionRow({
  label,
  detail,
  value,
  disabled,
  onChange,
  accessibilityLabel,
  last = true,
  detailOneLine,
}: OptionRowProps) {
  const c = useColors();
  // A thumb that stands out from both tracks: white in light mode, the light text colour in dark mode.
  const dark = useScheme() === 'dark';
  const thumb = dark ? c.text : c.card;
  // The border colour all but vanishes on a dark card, so an off track there takes the secondary colour.
  const offTrack = dark ? c.secondary : c.border;
  return (
    <View style={[styles.line, !last && { borderBottomWidth: 1, borderBottomColor: c.border }]}>
      <View style={styles.texts}>
        <Text style={[styles.label, { color: c.text }]}>{label}</Text>
        <Text numberOfLines={detailOneLine ? 1 : undefined} style={[styles.detail, { color: c.secondary }]}>
          {detail}
        </Text>
      </View>
      <Switch
        accessibilityLabel={accessibilityLabel ?? label}
        value={value}
        disabled={disabled}
        onValueChange={onChange}
        trackColor={{ true: c.tint, false: offTrack }}
        thumbColor={thumb}
        // react-native-web's own prop for the thumb while on (its default is teal).
        {...({ activeThumbColor: thumb } as object)}
      />
    </View>
  );
}

const styles = StyleSheet.create({
  line: { flexDirection: 'row', alignItems: 'center', paddingHorizontal: 16, paddingVertical: 13 },
  texts: { flex: 1, marginRight: 12 },
  label: { fontSize: 16 },
  detail: { fontSize: 13, marginTop: 2 },
});
