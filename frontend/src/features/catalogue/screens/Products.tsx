// The products screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';
import { useTitles } from '../../../components/texts';

export default function Products() {
  const t = useTitles();
  return <ScreenPlaceholder name="Products" title={t.products} />;
}
