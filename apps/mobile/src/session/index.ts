export { SessionProvider, useSession, useSessionNotice, useUserId, type SessionContextValue } from './SessionProvider';
export { keepDraft, takeDraft, useDraftReturn, type Draft } from './drafts';
export { endUserScope, onUserEnd, sameUser, userScope } from './userScope';
export { pushSupported, thisChannelId, unregisterThisDevice, type PushState } from './push';
export { registerSignIn, loadSignIns, endSignIn, endOtherSignIns, type SignIn } from './signIns';
export { describeUserAgent, signInTitle, signInDetail, signInOrigin } from './wording';
