// The display settings: product prices shown or hidden, and the number of
// product columns of the sell screen. Open to every signed-in user.
import { ChoiceRow } from '../../../components/ChoiceButtons';
import { SettingsPage } from '../../../components/SettingsPage';
import { useCommonText } from '../../../components/texts';
import { useStore } from '../../../state/store';
import { updateSettings } from '../../../sync/settingsPatch';
import { useDisplayText } from '../texts';

export default function Display() {
  const { display } = useDisplayText();
  const common = useCommonText();
  const showPrices = useStore((s) => s.settings.showPrices);
  const columns = useStore((s) => s.settings.columns);
  return (
    <SettingsPage name="Display" title={display.title}>
      <div className="mx-auto max-w-xl">
        <ChoiceRow
          label={display.prices}
          value={showPrices}
          choices={[
            { value: true, label: common.show },
            { value: false, label: common.hide },
          ]}
          onChoose={(value) => updateSettings({ showPrices: value })}
        />
        <ChoiceRow<number | 'auto'>
          label={display.columns}
          value={columns}
          choices={[
            { value: 3, label: '3' },
            { value: 4, label: '4' },
            { value: 5, label: '5' },
            { value: 'auto', label: display.auto },
          ]}
          onChoose={(value) => updateSettings({ columns: value })}
        />
      </div>
    </SettingsPage>
  );
}
