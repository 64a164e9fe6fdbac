export { SessionProvider, useSession, type SessionContextValue } from './SessionProvider';
export { pushSupported, thisChannelId, unregisterThisDevice, type PushState } from './push';
export { registerSignIn, loadSignIns, endSignIn, endOtherSignIns, type SignIn } from './signIns';
export { describeUserAgent, signInTitle, signInDetail, signInOrigin } from './wording';
export { onUserEnd, sameUser, userScope } from './userScope';
