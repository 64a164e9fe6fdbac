import { Placeholder } from '../src/shell/Placeholder';

export default function SignInScreen() {
  return <Placeholder route="sign-in" />;
}
