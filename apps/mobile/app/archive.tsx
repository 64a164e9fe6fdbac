export { ArchiveScreen as default } from '@/alerts';
