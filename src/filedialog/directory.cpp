// Built by the file-system layer work.
