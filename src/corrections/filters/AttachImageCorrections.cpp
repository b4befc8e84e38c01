// One attach function for the lighting correction, the automatic fixes and
// the Image-menu filters.
class TMainForm;

void AttachLighting(TMainForm* f);
void AttachAutoFixes(TMainForm* f);
void AttachImageFilters(TMainForm* f);

void AttachImageCorrections(TMainForm* f)
{
    AttachLighting(f);
    AttachAutoFixes(f);
    AttachImageFilters(f);
}
