import { SignInScreen } from '../src/signin/SignInScreen';

export default SignInScreen;
