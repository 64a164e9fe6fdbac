import { StyleSheet, useWindowDimensions } from 'react-native';

const WIDE_MIN = 760;

/** True while the window is wide enough for two panes side by side. */
export function useWide(): boolean {
  return useWindowDimensions().width >= WIDE_MIN;
}

export const { pageWidth, headerInset, sectionNote } = StyleSheet.create({
  pageWidth: { width: '100%', maxWidth: 680, alignSelf: 'center' },
  headerInset: { marginHorizontal: 16 },
  // A multi-line note field that fills a section: rounded as the section, which holds its focus ring
  // (the field has no border or background of its own).
  sectionNote: { borderRadius: 12, fontSize: 17, lineHeight: 22, paddingHorizontal: 16, paddingVertical: 12 },
});
