export const PIN = '1234';
export const DOCUMENT = Buffer.from('Ordonnance du Dr Martin, à signer');
export const SIGN = { alias: 'SIGNATURE', algorithm: 'SHA256WithRSA', content: DOCUMENT.toString('base64') };

/** The 16 commands with their members, in an order that suits the simulated cards. */
export const TOUR = [
  ['CPS_READERS'],
  ['CPS_IS_AVAILABLE'],
  ['CPS_LOGIN', { pin: PIN }],
  ['CPS_IS_LOGGED'],
  ['CPS_READ'],
  ['CPS_CERTIFICATE', { alias: 'SIGNATURE' }],
  ['CPS_SIGN', SIGN],
  ['CPS_SIGN_PDF'],
  ['CPS_CLOSE'],
  ['VITALE_INFORMATIONS_API'],
  ['VITALE_READERS'],
  ['VITALE_READ_DONNEES_IDENTIFICATIONS'],
  ['VITALE_READ_WITHOUT_CPS'],
  ['VITALE_LOGIN', { pin: PIN }],
  ['VITALE_READ', { selectBeneficiaire: true }],
  ['VITALE_CLOSE'],
];
