/** The word for this device in the page's texts. */
export const deviceWord = 'computer';

/** The page is always the computer build. */
export const isComputer = true;
