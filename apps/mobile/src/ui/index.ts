export { DARK_COLORS, LIGHT_COLORS, navigationTheme, type Colors, type NavigationTheme, type Scheme } from './colors';
export {
  APPEARANCE_KEY,
  applyAppearance,
  getAppearance,
  setAppearance,
  useAppScheme,
  useColors,
  useScheme,
  type Appearance,
} from './appearance';
export { headerInset, pageWidth, sectionNote, useWide } from './layout';
export { themedStyles } from './themed';
export { clipsFocus, focusInside, keyboardFocused, useFocusRing, useKeepFocus } from './focus';
export { a11y, hintProps, type A11yProps, type A11ySpec, type A11yState } from './a11y';
export { groupItem, spacePresses, type KeyEvent } from './keys';
export { KNOWN_ERRORS, errorText, knownError } from './errors';
export { deviceWord, isComputer } from './device';
export { announce } from './announce';
export { useInFront } from './inFront';
export { Button, type ButtonProps } from './Button';
export { Field, type FieldProps } from './Field';
export { Notice, type NoticeProps } from './Notice';
export { Section, type SectionProps } from './Section';
export { Row, type RowProps } from './Row';
