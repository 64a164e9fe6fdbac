// A row with a label, a detail and a switch on the right; shared by the settings screen's sections.
import { StyleSheet, Switch, Text, View } from 'react-native';

import { useColors } from '../ui';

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

export function OptionRow({ label, detail, value, disabled, onChange, accessibilityLabel, last = true, detailOneLine }: OptionRowProps) {
  const c = useColors();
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
        trackColor={{ true: c.tint, false: c.border }}
        thumbColor={c.card}
        // react-native-web's own prop for the thumb while on (its default is teal).
        {...({ activeThumbColor: c.card } as object)}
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
