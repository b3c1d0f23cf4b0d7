// placeholder until the widgets land
